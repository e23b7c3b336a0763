/*
 * Holds the tickets of the open transaction until they are paid for or dropped, and shows their
 * number, total and change. mList is the source of what is shown, and showRows rebuilds the grid
 * and the figures from it after each addition or removal. Payment, cancelling and removing the
 * last ticket all lead to endTransaction, which sets bolUnloadMe so that closeEvent does not ask
 * again; a close from elsewhere asks first. Both ways clear the list, emit transactionEnded and
 * then open the sale window.
 */
#include "sales/frmTicketPayUp.h"

#include "core/ChildHost.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "printing/VarFormat.h"
#include "printing/modLabel.h"
#include "sales/Checkout.h"
#include "sales/modQRL.h"
#include "ui/ChildBorder.h"
#include "ui/FitText.h"
#include "ui/TextField.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The minimum width is measured from the caption itself, so the text is not cut off when the
// layout gets tight.
QLabel* panel(const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(fittext::captionWidth(l, caption));
    return l;
}

// These labels start empty, so their minimum width is fixed instead of measured from a text.
QLabel* valuePanel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(twips(1400));
    return l;
}

// Used for both the line edit and the field kit, so that the two limits cannot drift apart.
constexpr int kActualReceiveLength = 6;

QPushButton* button(const QString& caption, QWidget* parent, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Amounts as the daily report shows them, with thousands separators.
QString amountText(qint64 amount)
{
    // 12345 becomes 12,345, and the closing 0 of the pattern makes a zero amount show as 0 instead
    // of nothing.
    return VarFormat(amount, QStringLiteral("###,###,##0"));
}

} // namespace

frmTicketPayUp::frmTicketPayUp(AppContext& ctx, ChildHost& host, QWidget* parent)
    : QWidget(parent), mCtx(ctx), mHost(host)
{
    setObjectName(QStringLiteral("frmTicketPayUp"));
    setWindowTitle(QStringLiteral("交易購票結帳清單"));

    flxMain = new QTableWidget(0, 18, this);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    flxMain->verticalHeader()->setVisible(false);
    // The grid only shows: Tab goes on to the next control, the arrows walk the cells.
    flxMain->setTabKeyNavigation(false);
    subSetGridHeader();

    sspPurchaseDate = valuePanel(this, "sspPurchaseDate");
    // The date is read once, when the window is built, and is not refreshed later.
    sspPurchaseDate->setText(ctx.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    sspPurchaseTicketCount = valuePanel(this, "sspPurchaseTicketCount");
    sspTotalPrice = valuePanel(this, "sspTotalPrice");
    txtActualReceive = new QLineEdit(this);
    txtActualReceive->setObjectName(QStringLiteral("txtActualReceive"));
    txtActualReceive->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Six digits, so that the change of a group's payment above 9,999 can be shown.
    txtActualReceive->setMaxLength(kActualReceiveLength);
    sspRemain = valuePanel(this, "sspRemain");
    sscMultiPurchase = button(QStringLiteral("繼續購票(&N)"), this, "sscMultiPurchase");
    sscPayUp = button(QStringLiteral("結帳並列印車票(&P)"), this, "sscPayUp");
    sscCancel = button(QStringLiteral("取消本次交易(&C)"), this, "sscCancel");
    sscRemoveTicket = button(QStringLiteral("移除車票(&D)"), this, "sscRemoveTicket");
    sscRemoveTicket->setToolTip(QStringLiteral("將清單中選取的車票移出本次交易（Delete 鍵）"));

    auto* figures = new QGridLayout;
    figures->addWidget(panel(QStringLiteral("購票日期"), this), 0, 0);
    figures->addWidget(sspPurchaseDate, 0, 1);
    figures->addWidget(panel(QStringLiteral("欲購張數"), this), 0, 2);
    figures->addWidget(sspPurchaseTicketCount, 0, 3);
    figures->addWidget(panel(QStringLiteral("應收金額"), this), 1, 0);
    figures->addWidget(sspTotalPrice, 1, 1);
    figures->addWidget(panel(QStringLiteral("實收金額"), this), 1, 2);
    figures->addWidget(txtActualReceive, 1, 3);
    figures->addWidget(panel(QStringLiteral("應找零錢"), this), 1, 4);
    figures->addWidget(sspRemain, 1, 5);
    auto* commands = new QHBoxLayout;
    commands->addWidget(sscRemoveTicket);
    commands->addStretch();
    commands->addWidget(sscMultiPurchase);
    commands->addWidget(sscPayUp);
    commands->addWidget(sscCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(flxMain, 1);
    layout->addLayout(figures);
    layout->addLayout(commands);

    auto* kit =
        modUI::TextField::attach(ctx, txtActualReceive, modUI::FieldKind::Amount, {}, kActualReceiveLength);
    // Every change of the amount recalculates the change due, so the clerk sees it while typing.
    connect(kit, &modUI::TextField::changed, this, &frmTicketPayUp::subRefreshChange);
    // Watches the amount's Enter before the kit does (the filter installed last runs first).
    txtActualReceive->installEventFilter(this);
    connect(sscMultiPurchase, &QPushButton::clicked, this, &frmTicketPayUp::sscMultiPurchaseClick);
    connect(sscPayUp, &QPushButton::clicked, this, &frmTicketPayUp::sscPayUpClick);
    connect(sscCancel, &QPushButton::clicked, this, &frmTicketPayUp::sscCancelClick);
    connect(sscRemoveTicket, &QPushButton::clicked, this, &frmTicketPayUp::sscRemoveTicketClick);
    // Delete on a row of the list takes that ticket off, as the button does.
    flxMain->installEventFilter(this);

    resize(twips(11736), twips(7080));
}

frmTicketPayUp::~frmTicketPayUp() = default;

void frmTicketPayUp::subSetGridHeader()
{
    flxMain->setHorizontalHeaderLabels(PurchaseList::headings());
    // Needs the column count set in the constructor: the columns from FirstCodeColumn to the last
    // one are hidden, the ones before it stay visible.
    for (int c = PurchaseList::FirstCodeColumn; c < flxMain->columnCount(); ++c) {
        // The codes the save reads back are kept in the row but take no room.
        flxMain->setColumnHidden(c, true);
    }
    fitColumns();
}

void frmTicketPayUp::fitColumns()
{
    // Each column as wide as its heading and its widest ticket in the fonts in use, with a little air.
    const int air = flxMain->fontMetrics().averageCharWidth();
    // Only the visible columns are sized. A column whose contents need 80 pixels gets 87 when an
    // average character is 7 wide.
    for (int c = 0; c < PurchaseList::FirstCodeColumn; ++c) {
        flxMain->resizeColumnToContents(c);
        flxMain->setColumnWidth(c, flxMain->columnWidth(c) + air);
    }
    fittext::widenToHeadings(flxMain);
}

// Adds the ticket to the list first and redraws from the list, so the grid cannot show a ticket
// the list does not hold.
void frmTicketPayUp::AddTicketRecord(const TicketRecord& ticket)
{
    mList.AddTicketRecord(mCtx, ticket);
    showRows();
    // The last row becomes current, so the remove button acts on it unless the clerk picks another
    // row.
    flxMain->setCurrentCell(mList.intTicketCount() - 1, 0);
    // Trip type 1 sends the clerk straight back to the sale window, as the continue button does,
    // without waiting for an amount.
    if (ticket.TicketTripType == 1) {
        sscMultiPurchaseClick();
    }
}

// Rebuilds the whole grid instead of patching it. setRowCount drops surplus rows, and setItem
// deletes the item it replaces, so repeated calls leave nothing behind.
void frmTicketPayUp::showRows()
{
    flxMain->setRowCount(mList.intTicketCount());
    for (int row = 0; row < mList.intTicketCount(); ++row) {
        const QStringList cells = PurchaseList::cells(mCtx, mList.rows().at(row));
        for (int c = 0; c < cells.size(); ++c) {
            flxMain->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        }
    }
    sspPurchaseTicketCount->setText(QString::number(mList.intTicketCount()));
    sspTotalPrice->setText(amountText(mList.funGetTotalPrice()));
    fitColumns();
    // The total may have changed while the amount typed has not, so the change due must be worked
    // out again here.
    subRefreshChange();
}

bool frmTicketPayUp::IsDuplicateSeat(qint16 TrainLine, const QDate& TrainDate, qint16 TrainNumber,
                                     const QString& SID_Origin, const QString& SID_Destination,
                                     qint16 CarriageClass, qint16 CarriageNumber, qint16 SeatNumber) const
{
    return mList.IsDuplicateSeat(TrainLine, TrainDate, TrainNumber, SID_Origin, SID_Destination,
                                 CarriageClass, CarriageNumber, SeatNumber);
}

void frmTicketPayUp::subRefreshChange()
{
    const QString change = checkout::subRefreshChange(txtActualReceive->text(), mList.funGetTotalPrice());
    // An empty result stays empty instead of turning into 0. With 850 due, 1000 received shows 150
    // and 800 shows -50.
    sspRemain->setText(change.isEmpty() ? change : amountText(change.toLongLong()));
}

bool frmTicketPayUp::amountAccepted()
{
    // funTextBoxValidate answers true when the amount is refused, hence the negation.
    return !modUI::funTextBoxValidate(mCtx, txtActualReceive, modUI::FieldKind::Amount);
}

// Returning true swallows the key; what is not handled here goes on to the other filters and to
// the control itself.
bool frmTicketPayUp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtActualReceive && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!amountAccepted()) {
                // A refused amount swallows Enter, so the focus stays in the field.
                return true;
            }
            // An amount that covers the due pays up, as the pay-up button does; one that falls short
            // keeps the clerk in the field with the negative change in view.
            if (checkout::CoversTotal(txtActualReceive->text(), funGetTotalPrice())) {
                sscPayUpClick();
                // Paying may have closed and discarded this window, so nothing of it is used after
                // the call.
                return true;
            }
            // An amount that is too small swallows Enter, for example 800 typed with 850 due. An
            // empty field lets the key through to its usual handling.
            return !txtActualReceive->text().trimmed().isEmpty();
        }
    }
    if (watched == flxMain && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Delete without modifier keys removes a ticket; combinations such as Shift+Delete
        // pass on to the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            sscRemoveTicketClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTicketPayUp::focusActualReceive()
{
    // The callback can also run while the field cannot take the focus, so it is tested first.
    // Selecting the whole amount lets the next typing replace it.
    if (txtActualReceive->isVisible() && txtActualReceive->isEnabled()) {
        txtActualReceive->setFocus(Qt::OtherFocusReason);
        modUI::selectWhole(txtActualReceive);
    }
}

void frmTicketPayUp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the list comes to the front the clerk types the amount received.
    watchChildActivation(this, mWatchingActivation, [this] { focusActualReceive(); });
    // The watcher above serves later activations; this call covers the present showing.
    focusActualReceive();
}

void frmTicketPayUp::sscMultiPurchaseClick()
{
    // Hidden, not closed: the window and its list live on while more tickets are sold, whereas
    // close() would go through closeEvent and ask whether to drop the transaction.
    hide();
    emit continuePurchasing();
}

// Describes each ticket about to go on a line of its own. More than one row means the outward and
// return tickets of one journey, which changes the opening question.
QString frmTicketPayUp::removalQuestion(const QList<int>& rows) const
{
    QString text = rows.size() > 1 ? QStringLiteral("確定從交易購票清單移除這張去回票的去程與回程？\r\n")
                                   : QStringLiteral("確定從交易購票清單移除這張車票？\r\n");
    for (const int r : rows) {
        const PurchaseList::Row& row = mList.rows().at(r);
        const TicketRecord& t = row.ticket;
        text += QStringLiteral("\r\n車票代碼：") + row.ticketID + QStringLiteral("　") +
                t.TrainDate.toString(QStringLiteral("yyyy/MM/dd"));
        // A train number of 0 means the ticket is tied to no train, so that part is left out.
        if (t.TrainNumber > 0) {
            text += QStringLiteral("　車次 ") + QString::number(t.TrainNumber);
        }
        text += QStringLiteral("　") + modQRL::GetStationName(mCtx, t.SID_Origin) + QStringLiteral("→") +
                modQRL::GetStationName(mCtx, t.SID_Destination) + QStringLiteral("　") +
                modQRL::GetCarriageClassName(t.CarriageClass);
        // Only carriage class 1 has a reserved seat, so only its tickets show carriage and seat.
        if (t.CarriageClass == 1) {
            text += QStringLiteral(" 第 %1 車 %2 號").arg(t.CarriageNumber).arg(t.SeatNumber);
        }
        text += QStringLiteral("　") + modQRL::GetTripTypeName(t.TicketTripType) + QStringLiteral("　票價 ") +
                amountText(t.TicketPrice);
    }
    return text;
}

void frmTicketPayUp::sscRemoveTicketClick()
{
    const QString title = QStringLiteral("移除車票");
    const int current = flxMain->currentRow();
    // Catches both a grid without a current row, where currentRow() is -1, and a row beyond the
    // end of the list.
    if (current < 0 || current >= mList.intTicketCount()) {
        mCtx.ui().message(QStringLiteral("請先在清單中選擇欲移除的車票"), title, MsgIcon::Warning,
                          MsgButtons::Ok, std::nullopt, this);
        return;
    }
    // Removal works on the journey, not on the single row: choosing either ticket of a return
    // journey takes both.
    const QList<int> rows = mList.journeyOf(current);
    if (mCtx.ui().message(removalQuestion(rows), title, MsgIcon::Question, MsgButtons::YesNo, MsgResult::No,
                          this) != MsgResult::Yes) {
        return;
    }
    // The row numbers are valid only until this call. The question above had to be built first,
    // and below they serve only to place the selection.
    mList.RemoveTickets(mCtx, rows);
    if (mList.intTicketCount() == 0) {
        // Nothing is left to pay: the transaction is dropped as a cancel drops it.
        endTransaction();
        return;
    }
    showRows();
    // Selects the row that moved up into the gap, or the last row when the gap was at the end.
    // With 5 tickets and rows 3 and 4 removed, 3 remain and min(3, 2) selects row 2.
    flxMain->setCurrentCell(std::min<int>(rows.constFirst(), mList.intTicketCount() - 1), 0);
    flxMain->setFocus(Qt::OtherFocusReason);
    // Emitted once list and grid agree again. When the last ticket goes, endTransaction emits
    // transactionEnded instead and this signal is not sent.
    emit ticketsRemoved();
}

// The order matters: check the amount, save, print, tell the clerk, end. Nothing is printed for a
// transaction that was not saved.
void frmTicketPayUp::sscPayUpClick()
{
    if (!amountAccepted()) {
        return;
    }
    // When the save does not succeed, the window stays open with its tickets, so the clerk can
    // still pay, remove or cancel.
    if (!checkout::funSaveTransaction(mCtx, mList)) {
        return;
    }
    modLabel::LabelData tickets;
    QStringList numbers;
    // The ticket numbers are collected now because endTransaction clears the list.
    for (const PurchaseList::Row& row : mList.rows()) {
        tickets.append({row.ticketID, QStringLiteral("1")});
        numbers << row.ticketID;
    }
    // A printing problem does not undo the sale: the print run tells what went wrong, and this window
    // tells that the tickets are stored and are printed again from the reprint window.
    // One confirmation for the clerk: where the tickets went is part of the saved message.
    QString saved = QStringLiteral("儲存成功");
    bool printed = false;
    {
        // Lives only in this block, so it covers the print run and the reading of the destination
        // but is gone before a message is shown.
        modLabel::CallerTellsDestination telling;
        printed = modLabel::PrintLable(mCtx, 0, mCtx.strLabelID, QStringLiteral("車票編號"), tickets);
        if (printed) {
            const QString where = modLabel::LastDestinationText();
            if (!where.isEmpty()) {
                saved += QStringLiteral("\r\n\r\n") + where;
            }
        }
    }
    if (printed) {
        mCtx.ui().message(saved, QStringLiteral("購票交易"), MsgIcon::Information, MsgButtons::Ok, std::nullopt,
                          this);
    } else {
        mCtx.ui().message(QStringLiteral("儲存成功，但車票沒有印出\r\n\r\n本次交易的車票都已儲存，車票編號：\r\n") +
                              numbers.join(QStringLiteral("\r\n")) +
                              QStringLiteral("\r\n\r\n請排除列印問題後，至【車票補印作業】補印這些車票"),
                          QStringLiteral("購票交易"), MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
    }
    // Ends the transaction whether or not printing worked: the tickets are stored, and leaving
    // them in the list would let them be saved a second time.
    endTransaction();
}

void frmTicketPayUp::sscCancelClick()
{
    const MsgResult answer = mCtx.ui().message(QStringLiteral("取消交易"), QStringLiteral("是否取消交易"),
                                               MsgIcon::Question, MsgButtons::YesNo, MsgResult::No, this);
    // No is the preset answer. After Yes the question does not come again, because endTransaction
    // marks the close as agreed.
    if (answer == MsgResult::Yes) {
        endTransaction();
    }
}

void frmTicketPayUp::endTransaction()
{
    // Taken before close(), which discards this window, so that opening the sale window does not
    // have to go through a member.
    ChildHost& host = mHost;
    // Must be set before close(), or closeEvent would ask about cancelling a transaction that is
    // already paid or dropped.
    bolUnloadMe = true;
    close();
    // The transaction is over, paid or dropped: a return journey left half-way ends with it, and the
    // sale window starts again fresh for the next customer.
    emit transactionEnded();
    host.openChild(QStringLiteral("frmTicketing"));
}

// Serves two kinds of close. One that endTransaction has marked only clears up; an unmarked one
// must first be confirmed, and then does the work of endTransaction itself.
void frmTicketPayUp::closeEvent(QCloseEvent* event)
{
    if (!bolUnloadMe) {
        const MsgResult answer = mCtx.ui().message(QStringLiteral("取消交易"), QStringLiteral("是否取消交易"),
                                                   MsgIcon::Question, MsgButtons::YesNo, MsgResult::No, this);
        if (answer != MsgResult::Yes) {
            // Ignoring the event keeps the window open with its tickets and the amount typed.
            event->ignore();
            return;
        }
        event->accept();
        mList.subClearList();
        discardChild(this);
        // Cancelling drops the transaction: the sale window starts again fresh.
        ChildHost& host = mHost;
        // Listeners hear that the transaction has ended before the sale window opens, in the same
        // order as in endTransaction.
        emit transactionEnded();
        host.openChild(QStringLiteral("frmTicketing"));
        return;
    }
    // The signal and the sale window are left to endTransaction, which continues after close()
    // returns, so neither happens twice.
    mList.subClearList();
    // Reset so that the agreement holds for this one close only.
    bolUnloadMe = false;
    discardChild(this);
    event->accept();
}
