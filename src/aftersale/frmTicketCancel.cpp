/*
 * The refund window: a TicketSearch supplies the fields and the grid, and this code adds the fee,
 * the option to list refunded tickets, and the refund button. Each search goes through subQuery(),
 * whether it comes from the query button, the check box, a scan, the opening of the window or a
 * finished refund. The refund itself is done by aftersale::CancelTicket, and its outcome decides
 * here where the clerk continues.
 */
#include "aftersale/frmTicketCancel.h"

#include "aftersale/Refund.h"
#include "aftersale/TicketScan.h"
#include "aftersale/TicketSearch.h"
#include "core/Twips.h"
#include "ui/ChildBorder.h"
#include "ui/TextField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using aftersale::Listing;
using aftersale::RefundOutcome;

frmTicketCancel::frmTicketCancel(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmTicketCancel"));
    setWindowTitle(QStringLiteral("退票作業"));
    FixedChildBorder::apply(this, QSize(twips(12552), twips(8040)));

    // The search creates its controls as children of this window. The members assigned below are
    // second pointers to the same widgets, not owners, and have to be set before the layout and
    // the connections use them.
    mSearch = new TicketSearch(ctx, this, Listing::Unrefunded, QStringLiteral("frmTicketCancel.subQuery"));
    txtTicketID = mSearch->txtTicketID;
    sscSelectTicket = mSearch->sscSelectTicket;
    txtDate = mSearch->txtDate;
    sscSelectDate = mSearch->sscSelectDate;
    txtTrainNumber = mSearch->txtTrainNumber;
    sscSelectTrain = mSearch->sscSelectTrain;
    sscQueryTicket = mSearch->sscQueryTicket;
    flxMain = mSearch->flxMain;

    sscIncludeCancelTicket = new QCheckBox(QStringLiteral("查詢包含已退車票(&I)"), this);
    sscIncludeCancelTicket->setObjectName(QStringLiteral("sscIncludeCancelTicket"));
    // Checked before its signal is connected and before the first query, so the window opens with
    // refunded tickets listed and marked.
    sscIncludeCancelTicket->setChecked(true);
    txtTicketPrice = new QLineEdit(QStringLiteral("30"), this);
    txtTicketPrice->setObjectName(QStringLiteral("txtTicketPrice"));
    // Two characters at most, so the fee cannot go above 99; it starts at 30.
    txtTicketPrice->setMaxLength(2);
    txtTicketPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtTicketPrice->setFixedWidth(60);
    modUI::TextField::attach(ctx, txtTicketPrice, modUI::FieldKind::Amount, {}, 2);
    sscCancelTicket = new QPushButton(QStringLiteral("作廢車票(&C)"), this);
    sscCancelTicket->setObjectName(QStringLiteral("sscCancelTicket"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    auto* actions = new QHBoxLayout;
    actions->addWidget(sscQueryTicket);
    actions->addWidget(sscIncludeCancelTicket);
    actions->addStretch();
    QLabel* feeCaption = TicketSearch::panel(QStringLiteral("退票手續費(&F)"), this);
    // The buddy link makes Alt+F in the caption move to the fee field.
    feeCaption->setBuddy(txtTicketPrice);
    actions->addWidget(feeCaption);
    actions->addWidget(txtTicketPrice);
    actions->addWidget(sscCancelTicket);
    actions->addWidget(sscExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mSearch->fields());
    layout->addLayout(actions);
    layout->addWidget(flxMain);

    connect(sscQueryTicket, &QPushButton::clicked, this, &frmTicketCancel::subQuery);
    // Ticking or clearing the box searches again at once. `clicked` comes from the clerk's own
    // action, not from setChecked.
    connect(sscIncludeCancelTicket, &QCheckBox::clicked, this, &frmTicketCancel::subQuery);
    connect(sscCancelTicket, &QPushButton::clicked, this, &frmTicketCancel::sscCancelTicketClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    // The window opens with the clerk in its first field.
    setFocusProxy(txtTicketID);
    // A scanned ticket code finds its ticket.
    new TicketScan(ctx, txtTicketID, this, [this] { subQuery(); });
    // Comes last because the query reads the fields and the check box built above. With the fields
    // still empty, it lists every sale and shows the latest.
    subQuery();
}

void frmTicketCancel::subQuery()
{
    mSearch->query(sscIncludeCancelTicket->isChecked() ? Listing::IncludingRefunded : Listing::Unrefunded);
}

void frmTicketCancel::sscCancelTicketClick()
{
    // Number and fee are passed as typed; an unusable entry comes back as an outcome that sends
    // the clerk to the field concerned.
    switch (aftersale::CancelTicket(mCtx, txtTicketID->text(), txtTicketPrice->text(), this)) {
    case RefundOutcome::NoTicketNumber:
        modUI::funTextBoxSetFocus(mCtx, txtTicketID, true);
        break;
    case RefundOutcome::BadFee:
        modUI::funTextBoxSetFocus(mCtx, txtTicketPrice, true);
        break;
    case RefundOutcome::Refunded:
        // The fee stays for the next ticket; the clerk goes on with the next number.
        txtTicketID->clear();
        // The number was cleared first, or this search would list just the ticket refunded a
        // moment ago. The date and train filters remain, so the clerk sees the same day or train
        // again with its refund marks up to date.
        subQuery();
        txtTicketID->setFocus(Qt::OtherFocusReason);
        break;
    case RefundOutcome::NoSuchTicket:
    case RefundOutcome::Declined:
    case RefundOutcome::Failed:
        // These outcomes leave the number, the fee and the grid as they were, so the clerk can
        // correct the entry or try again.
        break;
    }
}
