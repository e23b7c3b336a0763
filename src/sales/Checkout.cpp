#include "sales/Checkout.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "data/modDB.h"
#include "sales/PurchaseList.h"

namespace checkout {

namespace {

const QString kTitle = QStringLiteral("購票交易儲存");

const QString kInsertReserved = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("購票日期", "車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
       "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
// An unreserved ticket leaves carriage and seat at the table's 0.
const QString kInsertUnreserved = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("購票日期", "車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
       "票別", "車程別", "票價", "交易編號") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
// The live sales holding one reserved seat.
const QString kSeatHolders = QStringLiteral(
    R"(SELECT COUNT(*), MIN("車票編號"), MAX("車票編號") FROM "O_售票紀錄"
       WHERE "乘車日期" = ? AND "車次" = ? AND "車廂編號" = ? AND "座位編號" = ?
         AND "車線" = 1 AND "車種" = 1 AND "退票" = 0)");

// A seat already held by another live sale: the save stops with the seat's details.
struct DoubleSale
{
    QString message;
};

bool isReserved(const TicketRecord& t)
{
    return t.TrainLine == 1 && t.CarriageClass == 1;
}

QVariantList seatKey(const TicketRecord& t)
{
    return {t.TrainDate, t.TrainNumber, t.CarriageNumber, t.SeatNumber};
}

// The seat's holders, the one stored first and the last; an empty first number when none.
DoubleSale seatConflict(Database& db, const TicketRecord& t, const QString& newTicket)
{
    Query q(db, kSeatHolders, seatKey(t));
    QString first;
    QString last;
    if (q.next()) {
        first = modDB::FieldToString(q.value(1));
        last = modDB::FieldToString(q.value(2));
    }
    if (!newTicket.isEmpty() && first == last) {
        // The refused row is not stored: name the seat's holder and the ticket that wanted it.
        last = newTicket;
    }
    return DoubleSale{DoubleSaleMessage(first, last, t.TrainDate.toString(QStringLiteral("yyyy/MM/dd")),
                                        QString::number(t.TrainNumber), QString::number(t.CarriageNumber),
                                        QString::number(t.SeatNumber))};
}

void writeRows(Database& db, const PurchaseList& list, const QString& transactionID, const QDateTime& now)
{
    for (const PurchaseList::Row& row : list.rows()) {
        const TicketRecord& t = row.ticket;
        if (!t.TrainDate.isValid()) {
            continue;
        }
        try {
            if (t.CarriageClass == 1) {
                db.execute(kInsertReserved,
                           {now, row.ticketID, t.TrainDate, t.TrainLine, t.TrainNumber, t.SID_Origin,
                            t.SID_Destination, t.CarriageClass, t.CarriageNumber, t.SeatNumber,
                            t.TicketPriceType, t.TicketTripType, t.TicketPrice, transactionID});
            } else {
                db.execute(kInsertUnreserved,
                           {now, row.ticketID, t.TrainDate, t.TrainLine, t.TrainNumber, t.SID_Origin,
                            t.SID_Destination, t.CarriageClass, t.TicketPriceType, t.TicketTripType,
                            t.TicketPrice, transactionID});
            }
        } catch (const QrlError& e) {
            // The database refuses a second live sale of a reserved seat at the insert itself.
            if (isUniqueKeyError(e) && isReserved(t)) {
                Query q(db, kSeatHolders, seatKey(t));
                if (q.next() && modDB::FieldToLong(q.value(0)) > 0) {
                    throw seatConflict(db, t, row.ticketID);
                }
            }
            throw;
        }
    }
}

// Only the seats of this transaction can have become doubly sold by it.
void checkSeats(Database& db, const PurchaseList& list)
{
    for (const PurchaseList::Row& row : list.rows()) {
        const TicketRecord& t = row.ticket;
        if (!t.TrainDate.isValid() || !isReserved(t)) {
            continue;
        }
        Query q(db, kSeatHolders, seatKey(t));
        if (q.next() && modDB::FieldToInteger(q.value(0)) > 1) {
            throw seatConflict(db, t, QString());
        }
    }
}

} // namespace

QString subRefreshChange(const QString& actualReceive, qint32 totalPrice)
{
    const QString text = actualReceive.trimmed();
    if (text.isEmpty() || !modDB::IsNumeric(text)) {
        return {};
    }
    try {
        return QString::number(qint64(modDB::FieldToLong(text)) - totalPrice);
    } catch (const QrlError&) {
        return {};
    }
}

bool CoversTotal(const QString& actualReceive, qint32 totalPrice)
{
    const QString change = subRefreshChange(actualReceive, totalPrice);
    return !change.isEmpty() && change.toLongLong() >= 0;
}

QString DoubleSaleMessage(const QString& firstTicket, const QString& lastTicket, const QString& travelDate,
                          const QString& train, const QString& carriage, const QString& seat)
{
    return QStringLiteral("重覆劃位，儲存失敗！\r\n本次交易購票劃位與現有劃位紀錄重複\r\n\r\n車票編號：") +
           firstTicket + QStringLiteral(" ； ") + lastTicket + QStringLiteral("\r\n乘車日期：") + travelDate +
           QStringLiteral("\r\n車　　次：") + train + QStringLiteral("\r\n車廂編號：") + carriage +
           QStringLiteral("\r\n座位編號：") + seat +
           QStringLiteral("\r\n\r\n請取消本次交易，再重新此購票交易作業");
}

bool funSaveTransaction(AppContext& ctx, const PurchaseList& list)
{
    if (list.rows().isEmpty()) {
        return false;
    }
    QString message;
    try {
        modConn::OpenConnection(ctx);
        modConn::BeginTrans(ctx);
        Database& db = *ctx.shared.cnnMain;
        writeRows(db, list, list.strTransactionID(), ctx.clock().now());
        checkSeats(db, list);
        modConn::CommitTrans(ctx);
        modConn::CloseConnection(ctx);
        return true;
    } catch (const DoubleSale& d) {
        message = d.message;
    } catch (...) {
        const QrlError e = toQrlError(std::current_exception());
        message = QStringLiteral("儲存失敗！本次交易的車票都沒有儲存\r\n\r\n") + e.description() +
                  QStringLiteral("\r\n\r\n請取消本次交易，再重新此購票交易作業");
    }
    try {
        modConn::RollbackTrans(ctx);
    } catch (...) {
        // Closing the connection below ends whatever is still open.
    }
    modConn::CloseConnection(ctx);
    ctx.ui().message(message, kTitle, MsgIcon::Critical);
    return false;
}

} // namespace checkout
