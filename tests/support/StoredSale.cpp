/*
 * Writes one sale straight into the sales table for a test and, if asked, adds it to the totals of
 * its day. storeSale() gathers both as one list of statements and runs them in a single
 * transaction.
 */
#include "StoredSale.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QDateTime>

namespace {

// The day a sale counts on: that of its moment of sale; none without one.
QDate saleDay(const QVariant& soldAt)
{
    if (soldAt.isNull()) {
        return {};
    }
    if (soldAt.metaType().id() == QMetaType::QDateTime) {
        return soldAt.toDateTime().date();
    }
    if (soldAt.metaType().id() == QMetaType::QDate) {
        return soldAt.toDate();
    }
    // Text counts by its first ten characters: "2026-12-20T08:15:00" gives 2026-12-20. Text that
    // is no ISO date gives an invalid day, and the sale then enters no totals.
    return QDate::fromString(soldAt.toString().left(10), Qt::ISODate);
}

} // namespace

StoredSale bareSale(const QString& ticket)
{
    // The empty braces are needed: a field left out would take the demo fare's default from the
    // struct instead of null.
    return {.ticket = ticket,
            .soldAt = {},
            .rideDate = {},
            .line = {},
            .train = 0,
            .origin = {},
            .destination = {},
            .carriageClass = {},
            .priceType = {},
            .tripType = {},
            .price = {},
            .transaction = {}};
}

void storeSale(Database& db, const StoredSale& s)
{
    QList<BatchStatement> statements{
        {QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次",
        "起站代碼", "迄站代碼", "車種", "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號", "退票",
        "退票日期", "退票金額") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
         {s.ticket, s.soldAt, s.rideDate, s.line, s.train, s.origin, s.destination, s.carriageClass,
          s.carriage, s.seat, s.priceType, s.tripType, s.price, s.transaction, s.refunded ? -1 : 0,
          s.refundedAt, s.fee}}};
    const QDate day = saleDay(s.soldAt);
    if (s.keepDayTotals && day.isValid()) {
        schema::DayFigures figures;
        // A refunded sale adds only to the refund figures, on its day of sale and not of refund. A
        // null fee or price counts as 0.
        if (s.refunded) {
            figures.refunded = 1;
            figures.fees = s.fee.toLongLong();
        } else {
            figures.sold = 1;
            figures.amount = s.price.toLongLong();
        }
        // The row of totals counted from the sales, as a recount would leave them.
        statements += schema::AddToSalesDay(db, day, QString(), figures);
    }
    Transaction t(db);
    db.executeBatch(statements);
    t.commit();
}
