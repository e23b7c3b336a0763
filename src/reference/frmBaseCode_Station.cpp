/*
 * Reads the station table once, while the window is being built, and shows it in a grid; later
 * changes in the table appear only in a newly opened window.
 */
#include "reference/frmBaseCode_Station.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reference/GridFill.h"
#include "ui/ChildBorder.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

frmBaseCode_Station::frmBaseCode_Station(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmBaseCode_Station"));
    setWindowTitle(QStringLiteral("車站代碼表"));
    FixedChildBorder::apply(this, QSize(twips(10404), twips(8292)));

    reference::BuildGridWindow(this, flxMain, sscExit);

    reference::GridData data;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmBaseCode_Station.Form_Load"); });
    // A failed read makes run return false, and the grid then stays as BuildGridWindow left it.
    if (trap.run([&] { data = reference::ReadGrid(mCtx.db(), reference::StationSource(mCtx.db())); })) {
        reference::FillGrid(flxMain, data);
        flxMain->resizeColumnsToContents();
    }
}
