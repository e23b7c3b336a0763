#include "reference/frmBaseCode_Station.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reference/GridFill.h"
#include "ui/ChildBorder.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

frmBaseCode_Station::frmBaseCode_Station(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmBaseCode_Station"));
    setWindowTitle(QStringLiteral("車站代碼表"));
    FixedChildBorder::apply(this, QSize(twips(10404), twips(8292)));

    flxMain = new QTableWidget(this);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->verticalHeader()->hide();
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscExit);
    // The keys go to the grid as soon as the window opens.
    setFocusProxy(flxMain);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(flxMain);
    layout->addLayout(buttons);

    reference::GridData data;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmBaseCode_Station.Form_Load"); });
    if (trap.run([&] { data = reference::ReadGrid(mCtx.db(), reference::StationSource()); })) {
        reference::FillGrid(flxMain, data);
        flxMain->resizeColumnsToContents();
    }
}
