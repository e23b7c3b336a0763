/*
 * Keeps the tickets of one open purchase in order and derives their display cells, total and
 * provisional numbers. The first ticket added opens the transaction and fetches its number; a
 * ticket's own number follows from its place in the list, so removing rows renumbers the rest. The
 * two legs of a return journey are recognised by being neighbours. The stored numbers can later
 * replace the provisional ones, and clearing the list closes the transaction so that the next
 * ticket opens a new one.
 */
#include "sales/PurchaseList.h"

#include "sales/modQRL.h"

#include <algorithm>
#include <functional>

QStringList PurchaseList::headings()
{
    return {QStringLiteral("車票代碼"), QStringLiteral("乘車日期"), QStringLiteral("車線別"), QStringLiteral("車次"),
            QStringLiteral("起站"),     QStringLiteral("迄站"),     QStringLiteral("車種"),   QStringLiteral("車廂"),
            QStringLiteral("座位"),     QStringLiteral("票別"),     QStringLiteral("車程"),   QStringLiteral("票價"),
            QString(),                  QString(),                  QString(),                QString(),
            QString(),                  QString()};
}

// The order must match headings(): twelve readable cells, then from FirstCodeColumn (12) the raw
// codes behind the names.
QStringList PurchaseList::cells(AppContext& ctx, const Row& row)
{
    const TicketRecord& t = row.ticket;
    // Carriage and seat are shown for class 1 alone; other classes leave both cells empty.
    const bool reserved = t.CarriageClass == 1;
    return {row.ticketID,
            t.TrainDate.toString(QStringLiteral("yyyy/MM/dd")),
            modQRL::GetLineName(t.TrainLine),
            QString::number(t.TrainNumber),
            modQRL::GetStationName(ctx, t.SID_Origin),
            modQRL::GetStationName(ctx, t.SID_Destination),
            modQRL::GetCarriageClassName(t.CarriageClass),
            reserved ? QString::number(t.CarriageNumber) : QString(),
            reserved ? QString::number(t.SeatNumber) : QString(),
            modQRL::GetPriceTypeName(t.TicketPriceType),
            modQRL::GetTripTypeName(t.TicketTripType),
            QString::number(t.TicketPrice),
            QString::number(t.TrainLine),
            t.SID_Origin,
            t.SID_Destination,
            QString::number(t.CarriageClass),
            QString::number(t.TicketPriceType),
            QString::number(t.TicketTripType)};
}

void PurchaseList::AddTicketRecord(AppContext& ctx, const TicketRecord& ticket)
{
    if (!mInTransaction) {
        mInTransaction = true;
        mTransactionID = modQRL::GetNewTransactionID(ctx);
    }
    Row row;
    row.ticket = ticket;
    // The size is read before the append, so the first ticket gets offset 0 and the third offset
    // 2.
    row.ticketID = modQRL::GetNewTicketID(ctx, qint16(mRows.size()));
    mRows.append(row);
}

bool PurchaseList::IsDuplicateSeat(qint16 TrainLine, const QDate& TrainDate, qint16 TrainNumber, const QString&,
                                   const QString&, qint16 CarriageClass, qint16 CarriageNumber, qint16 SeatNumber) const
{
    if (TrainLine == 2 || CarriageClass == 2) {
        return false;
    }
    for (const Row& r : mRows) {
        const TicketRecord& t = r.ticket;
        if (t.CarriageClass != 1) {
            continue;
        }
        if (t.TrainDate == TrainDate && t.TrainNumber == TrainNumber && t.CarriageNumber == CarriageNumber
            && t.SeatNumber == SeatNumber) {
            return true;
        }
    }
    return false;
}

qint32 PurchaseList::funGetTotalPrice() const
{
    qint64 total = 0;
    for (const Row& r : mRows) {
        total += r.ticket.TicketPrice;
    }
    return qint32(total);
}

bool PurchaseList::awaitsReturnLeg() const
{
    // Trip type 1 is an outbound leg. The empty test must come first, since constLast() needs an
    // element.
    return !mRows.isEmpty() && mRows.constLast().ticket.TicketTripType == 1;
}

QList<int> PurchaseList::journeyOf(int row) const
{
    if (row < 0 || row >= mRows.size()) {
        return {};
    }
    // A return leg is added right after its outbound leg: nothing else can come between them.
    const qint16 trip = mRows.at(row).ticket.TicketTripType;
    // With trip types 1, 2 in rows 0 and 1, asking for either row gives {0, 1}. An outbound leg
    // still without its return gives itself alone.
    if (trip == 1 && row + 1 < mRows.size() && mRows.at(row + 1).ticket.TicketTripType == 2) {
        return {row, row + 1};
    }
    if (trip == 2 && row > 0 && mRows.at(row - 1).ticket.TicketTripType == 1) {
        return {row - 1, row};
    }
    return {row};
}

void PurchaseList::RemoveTickets(AppContext& ctx, const QList<int>& rows)
{
    QList<int> gone = rows;
    // Highest row first, so a removal does not shift the rows still to go: {1, 3, 3} becomes 3, 1.
    // Sorting also puts duplicates side by side for std::unique; a repeated row would otherwise
    // take the ticket that moved into its place.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const int r : std::as_const(gone)) {
        if (r >= 0 && r < mRows.size()) {
            mRows.removeAt(r);
        }
    }
    // Offsets follow the new positions. Even when no row is left the transaction stays open, so a
    // ticket added next keeps its number.
    for (int i = 0; i < mRows.size(); ++i) {
        mRows[i].ticketID = modQRL::GetNewTicketID(ctx, qint16(i));
    }
}

void PurchaseList::subClearList()
{
    mRows.clear();
    mInTransaction = false;
    mTransactionID.clear();
}

void PurchaseList::setNumbers(const QString& transactionID, const QStringList& ticketIDs)
{
    mTransactionID = transactionID;
    // Numbers are matched by position, so the list must not change between the save reading it and
    // this call. Rows beyond the end of ticketIDs keep their number.
    for (int i = 0; i < mRows.size() && i < ticketIDs.size(); ++i) {
        mRows[i].ticketID = ticketIDs.at(i);
    }
}
