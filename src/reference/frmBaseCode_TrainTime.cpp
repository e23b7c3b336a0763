/*
 * Reads the timetable once, while the window is being built, then turns the column headings after
 * the first into station names and leaves the cells as read.
 */
#include "reference/frmBaseCode_TrainTime.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reference/GridFill.h"
#include "sales/modQRL.h"
#include "ui/ChildBorder.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

frmBaseCode_TrainTime::frmBaseCode_TrainTime(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmBaseCode_TrainTime"));
    setWindowTitle(QStringLiteral("列車時刻表"));
    FixedChildBorder::apply(this, QSize(twips(13248), twips(7020)));

    reference::BuildGridWindow(this, flxMain, sscExit);

    reference::GridData data;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmBaseCode_TrainTime.Form_Load"); });
    // Leaving here keeps the heading loop away from a grid that was never filled.
    if (!trap.run([&] { data = reference::ReadGrid(mCtx.db(), reference::TrainTimeSource()); })) {
        return;
    }
    reference::FillGrid(flxMain, data);
    if (flxMain->columnCount() >= 2) {
        for (int c = 1; c < flxMain->columnCount(); ++c) {
            QTableWidgetItem* heading = flxMain->horizontalHeaderItem(c);
            heading->setText(modQRL::GetStationName(mCtx, heading->text()));
        }
    }
    // Widths are measured after the names are in, because the headings count towards them.
    flxMain->resizeColumnsToContents();
}
