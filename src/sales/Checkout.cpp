#include "sales/Checkout.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Log.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Schema.h"
#include "data/modConn.h"
#include "data/modDB.h"
#include "sales/PurchaseList.h"
#include "sales/modQRL.h"

#include <algorithm>
#include <optional>

namespace checkout {

namespace {

const QString kTitle = QStringLiteral("購票交易儲存");

// The written rows go in one statement: "(?, …)" once per row. An unreserved ticket leaves carriage
// and seat at 0, as the table's default.
const QString kInsertHead = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("購票日期", "車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
       "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號") VALUES )");
const QString kInsertRow = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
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

struct NumberingRefused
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

// The seat's holders, the one stored first and the last; an empty first number when none. The
// transaction's own ticket is named as the clerk's list shows it: the number taken for it under the
// lock goes with the roll-back, and another window may store it next for another seat.
DoubleSale seatConflict(Database& db, const TicketRecord& t, const QString& taken, const QString& shown,
                        bool stored)
{
    Query q(db, kSeatHolders, seatKey(t));
    QString first;
    QString last;
    if (q.next()) {
        first = modDB::FieldToString(q.value(1));
        last = modDB::FieldToString(q.value(2));
    }
    if (!stored && first == last) {
        // The refused row is not stored: name the seat's holder and the ticket that wanted it.
        last = taken;
    }
    for (QString* number : {&first, &last}) {
        if (*number == taken) {
            *number = shown;
        }
    }
    return DoubleSale{DoubleSaleMessage(first, last, t.TrainDate.toString(QStringLiteral("yyyy/MM/dd")),
                                        QString::number(t.TrainNumber), QString::number(t.CarriageNumber),
                                        QString::number(t.SeatNumber))};
}

// The rows the save writes: those whose travel date cell holds a date.
int writtenCount(const PurchaseList& list)
{
    int n = 0;
    for (const PurchaseList::Row& row : list.rows()) {
        n += row.ticket.TrainDate.isValid() ? 1 : 0;
    }
    return n;
}

// Gives the written rows the numbers taken for them, in list order; without a local station the
// list keeps its own.
void renumber(PurchaseList& list, const modQRL::TransactionNumbers& numbers)
{
    if (numbers.ticketIDs.isEmpty()) {
        return;
    }
    QStringList ids;
    int next = 0;
    for (const PurchaseList::Row& row : list.rows()) {
        ids << (row.ticket.TrainDate.isValid() ? numbers.ticketIDs.value(next++) : row.ticketID);
    }
    list.setNumbers(numbers.transactionID, ids);
}

enum class Stored { Yes, No, Unknown };

// Whether every row of the list is in the file, read after a commit the engine reported as failed.
Stored storedState(Database& db, const PurchaseList& list)
{
    try {
        int expected = 0;
        int found = 0;
        for (const PurchaseList::Row& row : list.rows()) {
            if (!row.ticket.TrainDate.isValid()) {
                continue;
            }
            ++expected;
            const QVariant tx =
                db.scalar(QStringLiteral(R"(SELECT "交易編號" FROM "O_售票紀錄" WHERE "車票編號" = ?)"),
                          {row.ticketID});
            if (tx.isValid() && tx.toString() == list.strTransactionID()) {
                ++found;
            }
        }
        if (found == 0) {
            return Stored::No;
        }
        return found == expected ? Stored::Yes : Stored::Unknown;
    } catch (...) {
        return Stored::Unknown;
    }
}

// The statement that stores every written row of the list, and what they add to the day's totals.
QList<BatchStatement> saveStatements(Database& db, const PurchaseList& list, const QString& station,
                                     const QDateTime& now)
{
    QStringList rows;
    QVariantList params;
    schema::DayFigures day;
    for (const PurchaseList::Row& row : list.rows()) {
        const TicketRecord& t = row.ticket;
        if (!t.TrainDate.isValid()) {
            continue;
        }
        const bool seated = t.CarriageClass == 1;
        rows << kInsertRow;
        params << now << row.ticketID << t.TrainDate << t.TrainLine << t.TrainNumber << t.SID_Origin
               << t.SID_Destination << t.CarriageClass << (seated ? t.CarriageNumber : 0)
               << (seated ? t.SeatNumber : 0) << t.TicketPriceType << t.TicketTripType << t.TicketPrice
               << list.strTransactionID();
        ++day.sold;
        day.amount += t.TicketPrice;
    }
    QList<BatchStatement> statements{{kInsertHead + rows.join(QStringLiteral(", ")), params}};
    statements += schema::AddToSalesDay(db, now.date(), station, day);
    return statements;
}

// Why the database refused the rows by a unique key, read after the save was rolled back: the first
// reserved seat of the list that a live sale holds, or that the list itself holds twice. The list's
// tickets are named as the clerk's list shows them.
std::optional<DoubleSale> doubleSale(Database& db, const PurchaseList& list, const PurchaseList& shown)
{
    QList<qsizetype> earlier;
    for (qsizetype i = 0; i < list.rows().size(); ++i) {
        const TicketRecord& t = list.rows().at(i).ticket;
        if (!t.TrainDate.isValid() || !isReserved(t)) {
            continue;
        }
        Query q(db, kSeatHolders, seatKey(t));
        if (q.next() && modDB::FieldToLong(q.value(0)) > 0) {
            return seatConflict(db, t, list.rows().at(i).ticketID, shown.rows().at(i).ticketID, false);
        }
        for (const qsizetype e : earlier) {
            if (seatKey(list.rows().at(e).ticket) == seatKey(t)) {
                return DoubleSale{DoubleSaleMessage(
                    shown.rows().at(e).ticketID, shown.rows().at(i).ticketID,
                    t.TrainDate.toString(QStringLiteral("yyyy/MM/dd")), QString::number(t.TrainNumber),
                    QString::number(t.CarriageNumber), QString::number(t.SeatNumber))};
            }
        }
        earlier << i;
    }
    return std::nullopt;
}

} // namespace

QString subRefreshChange(const QString& actualReceive, qint32 totalPrice)
{
    const QString text = actualReceive.trimmed();
    // Only a whole amount is money received: a sign or a decimal point shows no change.
    if (text.isEmpty() || !modDB::IsNumeric(text) ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); })) {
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

bool funSaveTransaction(AppContext& ctx, PurchaseList& stored)
{
    if (stored.rows().isEmpty()) {
        return false;
    }
    // A sale stored without its numbers could never be reprinted or refunded. The station's ticket
    // prefix is read inside the save, where a failure of the database is handled as the save's own.
    if (ctx.sLocalStationID.isEmpty()) {
        const QString refusal = modQRL::NumberingRefusal(ctx.sLocalStationID, QString());
        qCWarning(lcSave).noquote() << "sale not stored:" << qrllog::OneLine(refusal);
        ctx.ui().message(refusal, kTitle, MsgIcon::Critical);
        return false;
    }
    // A number refused by its unique key was stored by a writer outside the numbering lock, or the
    // connection was lost before the commit (the server restarted): the save runs again, once, without
    // a word to the clerk; nothing of the first attempt was kept.
    for (int attempt = 0;; ++attempt) {
        // The list as it is written: with the numbers taken under the lock once they are known.
        PurchaseList list = stored;
        QString message;
        bool committing = false;
        bool again = false;
        bool refusedKey = false;
        bool unconfirmed = false;
        try {
            modConn::OpenConnection(ctx);
            modConn::BeginWriteTrans(ctx);
            Database& db = *ctx.shared.cnnMain;
            const modQRL::TransactionNumbers numbers =
                modQRL::TakeNumbers(db, ctx.sLocalStationID, writtenCount(list));
            if (const QString refusal = modQRL::NumberingRefusal(ctx.sLocalStationID, numbers.prefix);
                !refusal.isEmpty()) {
                throw NumberingRefused{refusal};
            }
            renumber(list, numbers);
            const QList<BatchStatement> last =
                saveStatements(db, list, ctx.sLocalStationID, ctx.clock().now());
            // The rows, the day's totals and the commit reach the engine together: the series' lock is
            // held for little more than the commit itself.
            committing = true;
            modConn::CommitTrans(ctx, last);
            modConn::CloseConnection(ctx);
            stored = list;
            return true;
        } catch (const NumberingRefused& r) {
            message = r.message;
        } catch (const QrlError& e) {
            // The database refuses a second live sale of a reserved seat, or a number stored meanwhile,
            // at the insert itself: nothing reached the commit.
            refusedKey = isUniqueKeyError(e);
            committing = committing && !refusedKey;
            again = attempt == 0 && e.kind() == QrlError::Kind::ConnectionLost &&
                    (!committing || endedWithItsTransaction(e));
            unconfirmed = e.kind() == QrlError::Kind::Unconfirmed;
            message = unconfirmed ? UnconfirmedMessage(e, list) : SaveFailureMessage(e);
            if (unconfirmed) {
                // The server holds the tickets under the numbers taken for them.
                stored = list;
            }
        } catch (...) {
            message = SaveFailureMessage(toQrlError(std::current_exception()));
        }
        try {
            modConn::RollbackTrans(ctx);
        } catch (...) {
            // Closing the connection below ends whatever is still open.
        }
        modConn::CloseConnection(ctx);
        if (refusedKey) {
            std::optional<DoubleSale> seat;
            try {
                seat = doubleSale(ctx.db(), list, stored);
            } catch (const QrlError&) {
                // Unknown why: told as the failure it was.
            }
            if (seat) {
                ctx.ui().message(seat->message, kTitle, MsgIcon::Critical);
                return false;
            }
            again = attempt == 0;
        }
        if (again) {
            continue;
        }
        if (committing && !unconfirmed) {
            // A failed commit may still have reached the database; a stored sale is never told as unsaved.
            switch (storedState(ctx.db(), list)) {
            case Stored::Yes:
                stored = list;
                return true;
            case Stored::Unknown:
                message += QStringLiteral(
                               "\r\n\r\n無法確認本次交易是否已經儲存，請先至【車票補印作業】查詢車票編號 ") +
                           list.rows().constFirst().ticketID + QStringLiteral(" 再處理");
                break;
            case Stored::No:
                break;
            }
        }
        qCWarning(lcSave).noquote() << QStringLiteral("sale of %1 ticket(s) from %2 not stored:")
                                           .arg(list.rows().size())
                                           .arg(list.rows().constFirst().ticketID)
                                    << qrllog::OneLine(message);
        ctx.ui().message(message, kTitle, MsgIcon::Critical);
        return false;
    }
}

QString UnconfirmedMessage(const QrlError& error, const PurchaseList& list)
{
    return QStringLiteral("本次交易未確認儲存！\r\n\r\n") + error.description() +
           QStringLiteral(
               "，伺服器若在此時故障，這些車票可能遺失，所以車票沒有列印。\r\n\r\n"
               "請勿重新結帳，請通知系統管理員檢查備援伺服器；確認後再至【車票補印作業】以車票編號 ") +
           list.rows().constFirst().ticketID + QStringLiteral(" 起補印，並取消本次交易");
}

QString SaveFailureMessage(const QrlError& error)
{
    return QStringLiteral("儲存失敗！本次交易的車票都沒有儲存\r\n\r\n") + error.description() +
           QStringLiteral("\r\n（錯誤編號：") + QString::number(error.number()) +
           QStringLiteral("）\r\n\r\n排除原因後可再按【結帳並列印車票】重新儲存，或取消本次交易");
}

} // namespace checkout
