/*
 * Shows the fares of one of two carriage classes in a grid, the class taken from the checked radio
 * button. The constructor, both radio buttons and the hidden query button all go through
 * sscQueryClick, which empties the grid, reads the fares and then replaces the station codes in
 * the headings and the first column with names. The query uses the buttons and the grid, so the
 * constructor runs it only after creating them.
 */
#include "reference/frmBaseCode_TicketPrice.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reference/GridFill.h"
#include "sales/modQRL.h"
#include "ui/ChildBorder.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

frmBaseCode_TicketPrice::frmBaseCode_TicketPrice(AppContext& ctx, QWidget* parent)
    : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmBaseCode_TicketPrice"));
    setWindowTitle(QStringLiteral("票價表"));

    ssoCarriageClassA = new QRadioButton(QStringLiteral("翠嶺號"), this);
    ssoCarriageClassA->setObjectName(QStringLiteral("ssoCarriageClassA"));
    // setChecked does not emit clicked, so this starts no query; the constructor makes the first
    // one itself.
    ssoCarriageClassA->setChecked(true);
    ssoCarriageClassB = new QRadioButton(QStringLiteral("青溪號（無座）"), this);
    ssoCarriageClassB->setObjectName(QStringLiteral("ssoCarriageClassB"));
    flxMain = new QTableWidget(this);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->verticalHeader()->hide();
    sscQuery = new QPushButton(QStringLiteral("查詢(&Q)"), this);
    sscQuery->setObjectName(QStringLiteral("sscQuery"));
    sscQuery->hide();
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    // clicked also comes from a button that is already checked, so clicking the current class
    // reads its fares again.
    connect(ssoCarriageClassA, &QRadioButton::clicked, this, &frmBaseCode_TicketPrice::sscQueryClick);
    connect(ssoCarriageClassB, &QRadioButton::clicked, this, &frmBaseCode_TicketPrice::sscQueryClick);
    connect(sscQuery, &QPushButton::clicked, this, &frmBaseCode_TicketPrice::sscQueryClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    auto* classes = new QHBoxLayout;
    classes->addWidget(ssoCarriageClassA);
    classes->addWidget(ssoCarriageClassB);
    classes->addStretch();
    classes->addWidget(sscQuery);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscExit);
    // The keys go to the grid as soon as the window opens.
    setFocusProxy(flxMain);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(classes);
    layout->addWidget(flxMain);
    layout->addLayout(buttons);

    sscQueryClick();
    FixedChildBorder::apply(this, QSize(twips(12648), twips(7188)));
}

void frmBaseCode_TicketPrice::sscQueryClick()
{
    // Emptied before the read, so a failed query leaves an empty grid and not the other class's
    // fares under the newly checked button.
    flxMain->clear();
    flxMain->setRowCount(0);
    flxMain->setColumnCount(0);
    const int carriageClass = ssoCarriageClassA->isChecked() ? 1 : 2;
    reference::GridData data;
    ErrorTrap trap(mCtx.ui(), [carriageClass] {
        return QStringLiteral("例外程序：\tfrmBaseCode_TicketPrice.sscQuery_Click\r\n車種：\t%1")
            .arg(carriageClass);
    });
    if (!trap.run(
            [&] { data = reference::ReadGrid(mCtx.db(), reference::TicketPriceSource(carriageClass)); })) {
        return;
    }
    reference::FillGrid(flxMain, data);
    if (flxMain->columnCount() >= 2) {
        // Column 0 holds the origins and keeps its heading. horizontalHeaderItem gives null where
        // no item was set, so this relies on FillGrid having set one for each column.
        for (int c = 1; c < flxMain->columnCount(); ++c) {
            QTableWidgetItem* heading = flxMain->horizontalHeaderItem(c);
            heading->setText(modQRL::GetStationName(mCtx, heading->text()));
            flxMain->setColumnWidth(c, twips(780));
        }
        for (int r = 0; r < flxMain->rowCount(); ++r) {
            QTableWidgetItem* origin = flxMain->item(r, 0);
            origin->setText(modQRL::GetStationName(mCtx, origin->text()));
        }
    }
    reference::SetFixedFirstColumn(flxMain);
}
