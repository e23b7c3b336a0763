/*
 * Builds the SQL of the ticket search and runs it, whole through LoadTickets or a page at a time
 * through TicketPages. Both take their text from TicketQuerySql, so filters, columns and order
 * agree. The ticket number is column 0, the sort column and the paging key at once, and code that
 * reads rows by position relies on it staying first.
 */
#include "aftersale/TicketQuery.h"

#include "data/Database.h"
#include "data/modDB.h"

namespace aftersale {

QString TicketQuerySql(const TicketFilter& filter, Listing listing, QVariantList& params,
                       const TicketPage& page)
{
    QString sql = QStringLiteral(R"(SELECT s."車票編號" AS "車票編號",
       s."乘車日期" AS "乘車日期",
       CASE WHEN s."車次" <> 0 THEN s."車次" END AS "車次",
       o."車站名稱" AS "起站名稱",
       e."車站名稱" AS "迄站名稱",
       CASE WHEN s."車廂編號" <> 0 THEN s."車廂編號" END AS "車廂編號",
       CASE WHEN s."座位編號" <> 0 THEN s."座位編號" END AS "座位編號",
       r."車程名稱" AS "車程名稱",
       p."票別名稱" AS "票別名稱",
       s."票價" AS "票價")");
    if (listing == Listing::IncludingRefunded) {
        sql += QStringLiteral(R"(,
       CASE WHEN s."退票" <> 0 THEN '(已退票)' ELSE '' END AS "退票")");
    }
    sql += QStringLiteral(R"(
FROM "O_售票紀錄" s
INNER JOIN "B_車站代碼表" o ON o."車站代碼" = s."起站代碼"
INNER JOIN "B_車站代碼表" e ON e."車站代碼" = s."迄站代碼"
INNER JOIN "B_車程代碼表" r ON r."車程別" = s."車程別"
INNER JOIN "B_票別代碼表" p ON p."票別代碼" = s."票別"
WHERE 1 = 1)");
    // The placeholders are positional: each condition below appends its text and its value
    // together, and a new one must keep that order.
    params.clear();
    if (listing == Listing::Unrefunded) {
        sql += QStringLiteral(R"( AND s."退票" = 0)");
    }
    if (!filter.ticketId.isEmpty()) {
        sql += QStringLiteral(R"( AND s."車票編號" = ?)");
        params << filter.ticketId;
    }
    if (filter.travelDate) {
        sql += QStringLiteral(R"( AND s."乘車日期" = ?)");
        params << *filter.travelDate;
    }
    if (filter.trainNumber) {
        sql += QStringLiteral(R"( AND s."車次" = ?)");
        params << *filter.trainNumber;
    }
    if (!page.after.isEmpty()) {
        // Going backward, the bound is below `after` and the order descends, so LIMIT keeps the
        // nearest tickets. With `after` A5, backward and not inclusive, the rows run A4, A3, A2.
        const char* op = page.backward ? (page.inclusive ? "<=" : "<") : (page.inclusive ? ">=" : ">");
        sql += QStringLiteral(R"( AND s."車票編號" %1 ?)").arg(QLatin1String(op));
        params << page.after;
    }
    sql += page.backward ? QStringLiteral(R"( ORDER BY s."車票編號" DESC)")
                         : QStringLiteral(R"( ORDER BY s."車票編號")");
    if (page.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << page.limit;
    }
    return sql;
}

// With the default page there is neither bound nor LIMIT, so every matching ticket is read in
// ascending order.
TicketGrid LoadTickets(Database& db, const TicketFilter& filter, Listing listing, const TicketPage& page)
{
    QVariantList params;
    const QString sql = TicketQuerySql(filter, listing, params, page);
    TicketGrid grid;
    grid.rows = modDB::ReadRowsAsText(db, sql, params, &grid.columns);
    return grid;
}

paged::RowPage TicketPages::read(paged::Direction direction, const QVariantList& from, int skip, int limit)
{
    // Ticket numbers are unique: past the first row with exactly `from` every row is another ticket.
    TicketPage page;
    page.after = from.value(0).toString();
    page.backward = direction == paged::Direction::Backward;
    page.inclusive = skip == 0;
    int dropped = 0;
    // Without a starting ticket there is no bound to leave rows out, so the skipped ones are read
    // as well and cut off afterwards. A skip of 500 with a limit of 100 reads 600 rows and removes
    // the first 500.
    if (page.after.isEmpty()) {
        dropped = skip;
    }
    page.limit = limit + dropped;
    QVariantList params;
    const QString sql = TicketQuerySql(mFilter, mListing, params, page);
    paged::RowPage rows;
    rows.rows = modDB::ReadRowsAsText(mDb, sql, params, &rows.columns);
    rows.rows.remove(0, std::min<qsizetype>(dropped, rows.rows.size()));
    rows.keys.reserve(rows.rows.size());
    // A row's key is its ticket number alone, the same one-element form that `from` is read in
    // above.
    for (const QStringList& row : rows.rows) {
        rows.keys << QVariantList{row.value(0)};
    }
    return rows;
}

// The picker queries carry no placeholders, since the selection dialog is handed the text without
// any values.
QString TicketPickerSql(Listing listing)
{
    QString sql = QStringLiteral(R"(SELECT "車票編號", "乘車日期" FROM "O_售票紀錄")");
    if (listing == Listing::Unrefunded) {
        sql += QStringLiteral(R"( WHERE "退票" = 0)");
    }
    return sql;
}

QString TrainPickerSql()
{
    return QStringLiteral(
        R"(SELECT "車次", CASE WHEN "車行方向" = 1 THEN '上行' ELSE '下行' END AS "上下行方向")"
        R"( FROM "B_車次表")");
}

} // namespace aftersale
