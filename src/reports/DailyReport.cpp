/*
 * Builds the revenue report from the sales table: a ticket list, its totals and a workbook holding
 * both. TicketListSql makes the list's query for the whole list or for one part of a page, and
 * listRow turns its first ten columns into texts for each reader. Totals come from a separate
 * aggregate query without the code table joins, so they also count sales the list leaves out.
 * WriteWorkbook streams the list through WorkbookRows, which adds the total as a last row, and
 * holds one snapshot over both reads.
 */
#include "reports/DailyReport.h"

#include "core/StoredDate.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/modDB.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace dailyreport {

namespace {

// The day is a range on the moment of sale, so the index on it serves the query.
QString dayCondition(const std::optional<QDate>& day, QVariantList& params)
{
    // No condition and no parameters go together, so the placeholders and the bound values stay in
    // step.
    if (!day) {
        return {};
    }
    // The end is exclusive: for 5 March the values are 5 and 6 March, so a sale at 23:59:59 on the
    // 5th is in and one at midnight on the 6th is out. A sale without a moment matches no day.
    params << *day << day->addDays(1);
    return QStringLiteral(R"( AND s."購票日期" >= ? AND s."購票日期" < ?)");
}

} // namespace

QString Title()
{
    return QStringLiteral("每日營收統計");
}

namespace {

// The sort order, which is also a page's key. TicketListPages::read stores the three values in
// this same order, so the two must change together.
const QStringList kListKeys = {QStringLiteral(R"(s."購票日期")"), QStringLiteral(R"(s."交易編號")"),
                               QStringLiteral(R"(s."車票編號")")};
// Must equal the number of columns TicketListSql selects ahead of the keys: the keys of a paged
// query are read from index 10 on.
constexpr int kListColumns = 10;

// The texts of a listed ticket: the moment of sale shows its day only.
QStringList listRow(const Query& q)
{
    QStringList row;
    row.reserve(kListColumns);
    const QVariant sold = q.value(0);
    row << StoredDate::displayText(sold.typeId() == QMetaType::QDateTime ? QVariant(sold.toDateTime().date())
                                                                         : sold);
    for (int c = 1; c < kListColumns; ++c) {
        row << StoredDate::displayText(q.value(c));
    }
    return row;
}

} // namespace

int TicketListParts(const QVariantList& from, bool engineNullsHigh, bool backward)
{
    // Counts the list that TicketListSql picks its part from, so valid parts run from 0 to this
    // count minus 1, provided both get the same key, direction and null placement.
    return int(paged::AtOrAfter(paged::Order{kListKeys, backward, engineNullsHigh}, from).size());
}

QString TicketListSql(const std::optional<QDate>& day, QVariantList& params,
                      const std::optional<ListPage>& page, bool engineNullsHigh)
{
    // Values are appended in the order their placeholders appear in the text: the day's two, then
    // the key's, then the limit.
    params.clear();
    QString sql = QStringLiteral(R"(SELECT s."購票日期" AS "發售日期",
       s."車票編號" AS "車票編號",
       s."乘車日期" AS "乘車日期",
       s."車次" AS "車次",
       o."車站名稱" AS "起站名稱",
       e."車站名稱" AS "迄站名稱",
       c."車種名稱" AS "車種名稱",
       r."車程名稱" AS "車程名稱",
       CASE WHEN s."退票" <> 0 THEN '(已退票)' ELSE p."票別名稱" END AS "票別",
       CASE WHEN s."退票" <> 0 THEN COALESCE(s."退票金額", 0) ELSE s."票價" END AS "應收金額")");
    // The keys come after the ten shown columns, so those keep their positions whether the list is
    // paged or not.
    if (page) {
        sql += QStringLiteral(", ") + kListKeys.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(R"(
FROM "O_售票紀錄" s
INNER JOIN "B_車站代碼表" o ON o."車站代碼" = s."起站代碼"
INNER JOIN "B_車站代碼表" e ON e."車站代碼" = s."迄站代碼"
INNER JOIN "B_車程代碼表" r ON r."車程別" = s."車程別"
INNER JOIN "B_票別代碼表" p ON p."票別代碼" = s."票別"
INNER JOIN "B_車種代碼表" c ON c."車種代碼" = s."車種"
WHERE 1 = 1)") +
           dayCondition(day, params);
    const paged::Order order{kListKeys, page && page->backward, engineNullsHigh};
    if (page) {
        const paged::Part part = paged::AtOrAfter(order, page->from).value(page->part);
        sql += QStringLiteral(" AND ") + part.condition;
        params << part.params;
    }
    sql += QStringLiteral(" ORDER BY ") + paged::OrderBy(order, page.has_value());
    // A limit of 0 means no limit.
    if (page && page->limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << page->limit;
    }
    return sql;
}

ReportGrid TicketList(Database& db, const std::optional<QDate>& day)
{
    QVariantList params;
    const QString sql = TicketListSql(day, params, {}, paged::EngineNullsHigh(db));
    ReportGrid grid;
    Query q(db, sql, params);
    grid.headings = q.columnNames();
    while (q.next()) {
        grid.rows << listRow(q);
    }
    return grid;
}

paged::RowPage TicketListPages::read(paged::Direction direction, const QVariantList& from, int skip,
                                     int limit)
{
    paged::RowPage page;
    const bool nullsHigh = paged::EngineNullsHigh(mDb);
    const bool backward = direction == paged::Direction::Backward;
    int skipped = 0;
    const int parts = TicketListParts(from, nullsHigh, backward);
    for (int part = 0; part < parts; ++part) {
        // Asks each part only for what is still missing, rows to skip included. With limit 100 and
        // skip 2 the first part is asked for 102; if it gives 40, 2 are skipped and 38 kept, and
        // the next is asked for 100 + 2 - 2 - 38 = 62.
        const int want = limit + skip - skipped - int(page.rows.size());
        if (want <= 0) {
            break;
        }
        QVariantList params;
        const QString sql = TicketListSql(mDay, params, ListPage{from, want, part, backward}, nullsHigh);
        Query q(mDb, sql, params);
        // Taken from the first query run, without the key columns; the page has no columns when no
        // query ran.
        if (page.columns.isEmpty()) {
            for (int c = 0; c < kListColumns; ++c) {
                page.columns << q.columnName(c);
            }
        }
        while (q.next()) {
            if (skipped < skip) {
                ++skipped;
                continue;
            }
            page.rows << listRow(q);
            // Keys keep the raw values, not the display texts, because they are bound again as the
            // start of the next page.
            page.keys << QVariantList{q.value(kListColumns), q.value(kListColumns + 1),
                                      q.value(kListColumns + 2)};
        }
    }
    return page;
}

QString TotalsSql(const std::optional<QDate>& day, QVariantList& params, bool daysKept)
{
    params.clear();
    // UNION ALL matters: two days with identical figures are both summed, where UNION would merge
    // them into one. Both halves give amount, count, fees and refunded count in the order Totals
    // reads them.
    if (!day && daysKept) {
        // Every sale: the database keeps each day's figures, so ten years read one row a day; a sale
        // without a moment of sale has no day and is counted from the sales (the index on the moment
        // finds those few).
        return QStringLiteral(R"(SELECT SUM(a), SUM(n), SUM(f), SUM(r) FROM (
    SELECT "發售金額" AS a, "已發售張數" AS n, "退票手續費" AS f, "已退票張數" AS r FROM %1
    UNION ALL
    SELECT CASE WHEN s."退票" = 0 THEN s."票價" ELSE 0 END, CASE WHEN s."退票" = 0 THEN 1 ELSE 0 END,
           CASE WHEN s."退票" <> 0 THEN s."退票金額" ELSE 0 END, CASE WHEN s."退票" <> 0 THEN 1 ELSE 0 END
    FROM "O_售票紀錄" s WHERE s."購票日期" IS NULL) AS t)")
            .arg(quoteIdentifier(schema::SalesDaysTable()));
    }
    // Each sale falls on one side of the refund mark. Fares of 100 and 200, the second refunded
    // with a fee of 20, give 100, 1, 20 and 1.
    return QStringLiteral(R"(SELECT
       SUM(CASE WHEN s."退票" = 0 THEN s."票價" ELSE 0 END),
       SUM(CASE WHEN s."退票" = 0 THEN 1 ELSE 0 END),
       SUM(CASE WHEN s."退票" <> 0 THEN s."退票金額" ELSE 0 END),
       SUM(CASE WHEN s."退票" <> 0 THEN 1 ELSE 0 END)
FROM "O_售票紀錄" s
WHERE 1 = 1)") +
           dayCondition(day, params);
}

DailyTotals Totals(Database& db, const std::optional<QDate>& day)
{
    QVariantList params;
    // A database not yet upgraded has no kept totals: its sales are counted one by one.
    const QString sql = TotalsSql(day, params, day || db.hasTable(schema::SalesDaysTable()));
    DailyTotals totals;
    Query q(db, sql, params);
    // An aggregate without grouping gives one row even when no sale matches, its sums then being
    // null.
    if (q.next()) {
        totals.ticketAmount = modDB::FieldToLong(q.value(0));
        totals.ticketCount = modDB::FieldToLong(q.value(1));
        totals.cancelTicketAmount = modDB::FieldToLong(q.value(2));
        totals.cancelTicketCount = modDB::FieldToLong(q.value(3));
    }
    return totals;
}

modExcel::WorkbookReport Workbook(const ReportGrid& list, const DailyTotals& totals, const QString& dateText)
{
    modExcel::WorkbookReport report;
    report.title = Title();
    report.line = QStringLiteral("發售日期：") + dateText;
    report.grid = list;
    // Copying stops at the first empty row: the total goes right below the copied tickets.
    report.grid.rows = list.rows.mid(0, modExcel::CopiedRowCount(list));
    // The label and the amount take the first and last cells, so a single column has no room for
    // both.
    if (list.columnCount() > 1) {
        QStringList total(list.columnCount());
        total.first() = QStringLiteral("總計應收金額");
        total.last() = QString::number(totals.totalAmount());
        report.grid.rows << total;
    }
    return report;
}

namespace {

// The list a page at a time, then the day's total amount in a row of its own.
class WorkbookRows final : public modExcel::RowSource
{
  public:
    static constexpr int PageSize = 5000;

    WorkbookRows(Database& db, const std::optional<QDate>& day, const DailyTotals& totals)
        : mPages(db, day), mTotals(totals)
    {
        // The file's engine steps through one query as the rows are taken, holding one row at a time; a
        // server hands over a whole result at once, so it is read by pages.
        if (db.engine() == Engine::File) {
            QVariantList params;
            mQuery = std::make_unique<Query>(db, TicketListSql(day, params, {}, paged::EngineNullsHigh(db)),
                                             params);
            mPage.columns = mQuery->columnNames();
        }
        // The first page is read here, so headings() has its columns before any row is taken.
        readPage();
    }

    const QStringList& headings() const { return mPage.columns; }

    // Gives the tickets until the list ends or an entirely empty row comes, then the total once,
    // then false.
    bool next(QStringList& row) override
    {
        // A list of exactly 5000 tickets fills its page, so one more read is made; it brings
        // nothing and the total follows.
        if (mNext >= mPage.rows.size() && !mLastPage) {
            readPage();
        }
        if (mNext < mPage.rows.size()) {
            // Only the texts are moved out; the page's keys stay, as readPage needs them to find
            // the next page.
            row = std::move(mPage.rows[mNext++]);
            // Copying stops at the first empty row: the total goes right below the copied tickets.
            if (std::any_of(row.cbegin(), row.cend(), [](const QString& cell) { return !cell.isEmpty(); })) {
                return true;
            }
        }
        if (mTotalGiven || mPage.columns.size() <= 1) {
            return false;
        }
        mTotalGiven = true;
        row = QStringList(mPage.columns.size());
        row.first() = QStringLiteral("總計應收金額");
        row.last() = QString::number(mTotals.totalAmount());
        // An empty row can end the list with tickets still in the page or unread. Dropping them
        // and marking the page as last keeps any from following the total.
        mLastPage = true;
        mPage.rows.clear();
        return true;
    }

  private:
    void readPage()
    {
        if (mQuery) {
            mPage.rows.clear();
            // The size is tested before next(), so a full page does not step over a row and lose
            // it.
            while (mPage.rows.size() < PageSize && mQuery->next()) {
                mPage.rows << listRow(*mQuery);
            }
            mNext = 0;
            mLastPage = mPage.rows.size() < PageSize;
            return;
        }
        QVariantList from;
        int skip = 0;
        // No keys are held before the first read, which then starts at the beginning of the list
        // with nothing to skip.
        if (!mPage.keys.isEmpty()) {
            from = mPage.keys.last();
            // The page is read from its last row's key on; that row (and any alike) is already written.
            for (auto it = mPage.keys.crbegin(); it != mPage.keys.crend() && *it == from; ++it) {
                ++skip;
            }
        }
        // The read replaces the whole page, and one that ran no query brings no columns, so the
        // headings are carried over.
        const QStringList columns = mPage.columns;
        mPage = mPages.read(paged::Direction::Forward, from, skip, PageSize);
        if (mPage.columns.isEmpty()) {
            mPage.columns = columns;
        }
        mNext = 0;
        // read goes through all the parts until the limit is met, so a short page means the list
        // has ended.
        mLastPage = mPage.rows.size() < PageSize;
    }

    TicketListPages mPages;
    std::unique_ptr<Query> mQuery;
    DailyTotals mTotals;
    paged::RowPage mPage;
    // Index in mPage.rows of the next ticket to give; each page read sets it back to 0.
    qsizetype mNext = 0;
    bool mLastPage = false;
    bool mTotalGiven = false;
};

} // namespace

ReportGrid FirstTickets(Database& db, const std::optional<QDate>& day, int rows)
{
    TicketListPages pages(db, day);
    const paged::RowPage page = pages.read(paged::Direction::Forward, {}, 0, rows);
    return ReportGrid{page.columns, page.rows};
}

bool WriteWorkbook(Database& db, const QString& path, const std::optional<QDate>& day,
                   const QString& dateText, const modExcel::RowProgress& progress)
{
    // Declared first, so it is in place before the totals and the first page are read and is
    // released only after the last row is written.
    const ReadSnapshot snapshot(db);
    WorkbookRows rows(db, day, Totals(db, day));
    modExcel::WorkbookReport report;
    report.title = Title();
    report.line = QStringLiteral("發售日期：") + dateText;
    // Only the headings are set; the rows come from the source as the file is written.
    report.grid.headings = rows.headings();
    return modExcel::WriteWorkbook(path, report, rows, progress);
}

QString ExportPath(const QString& programFolder, const std::optional<QDate>& day)
{
    const QString stamp = day ? day->toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("全部");
    // Both texts are put in by one arg call, so a percent sign in the first could not be taken for
    // a placeholder of the second.
    return QDir(programFolder).filePath(QStringLiteral("reports/%1-%2.xlsx").arg(Title(), stamp));
}

} // namespace dailyreport
