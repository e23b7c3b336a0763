#pragma once

#include "data/PagedQuery.h"
#include "reports/ReportGrid.h"
#include "reports/modExcel.h"

#include <QDate>
#include <QString>

#include <optional>

class Database;

// The day's revenue: the tickets sold on a day (refunded ones marked) and the day's counts and amounts.
// Without a day the report covers every sale.
namespace dailyreport {

struct DailyTotals
{
    // Sold and still valid, with their fares.
    qint32 ticketCount = 0;
    qint32 ticketAmount = 0;
    // Sold and refunded since, with the fees kept.
    qint32 cancelTicketCount = 0;
    qint32 cancelTicketAmount = 0;

    qint64 totalTicketCount() const { return qint64(ticketCount) + cancelTicketCount; }
    qint64 totalAmount() const { return qint64(ticketAmount) + cancelTicketAmount; }
};

// The window's caption, the workbook's title and its sheet's name.
QString Title();

// The tickets sold on the day, by moment of sale and transaction: 發售日期, 車票編號, 乘車日期, 車次,
// 起站名稱, 迄站名稱, 車種名稱, 車程名稱, 票別 ("(已退票)" once refunded), 應收金額 (the fee once refunded).
// A sale whose codes are missing from the code tables is not listed. Throws QrlError.
ReportGrid TicketList(Database& db, const std::optional<QDate>& day);

// The list's query: with `page` it reads the tickets at or after a key (購票日期, 交易編號, 車票編號 of a
// row, empty for the start) in the list's order, or at or before it going backward (nearest first), at
// most `limit` of them, the key as three last columns. Those tickets may take more than one query (see
// paged::AtOrAfter): `part` is which.
struct ListPage
{
    QVariantList from;
    int limit = 0;
    int part = 0;
    bool backward = false;
};
// How many queries read the tickets at or after (`backward`: at or before) `from`.
int TicketListParts(const QVariantList& from, bool engineNullsHigh, bool backward = false);
// `engineNullsHigh`: the engine puts empty values above every value (see paged::Order).
QString TicketListSql(const std::optional<QDate>& day, QVariantList& params,
                      const std::optional<ListPage>& page = {}, bool engineNullsHigh = false);

// The list read a page at a time, for a grid over every sale.
class TicketListPages : public paged::PageSource
{
  public:
    TicketListPages(Database& db, std::optional<QDate> day) : mDb(db), mDay(day) {}
    paged::RowPage read(paged::Direction direction, const QVariantList& from, int skip, int limit) override;

  private:
    Database& mDb;
    std::optional<QDate> mDay;
};

// The one aggregate query of the totals: 已發售 amount and count, 已退票 fees and count. A day's are
// counted from its sales; those of every sale are summed from the totals the database keeps of each
// day (schema::SalesDaysTable), or counted from the sales when `daysKept` is false.
QString TotalsSql(const std::optional<QDate>& day, QVariantList& params, bool daysKept = true);

// The counts and amounts over every sale of the day, listed or not. Throws QrlError.
DailyTotals Totals(Database& db, const std::optional<QDate>& day);

// The workbook of a day's list: the report line "發售日期：" and the day's text, and the day's total
// amount in a row of its own below the tickets.
modExcel::WorkbookReport Workbook(const ReportGrid& list, const DailyTotals& totals, const QString& dateText);

// The list's headings and its first `rows` tickets, enough to tell whether there is anything to export.
// Throws QrlError.
ReportGrid FirstTickets(Database& db, const std::optional<QDate>& day, int rows = 1);

// Writes the day's workbook (every sale without a day) as Workbook lays it out, reading the list a page
// at a time, so ten years of sales take the memory of a page. The list and its total are read in one
// state of the database, so a sale stored meanwhile is in both or in neither. `progress` hears of the
// tickets written; false when it cancelled, and nothing is written then. Throws QrlError.
bool WriteWorkbook(Database& db, const QString& path, const std::optional<QDate>& day,
                   const QString& dateText, const modExcel::RowProgress& progress = {});

// Where a day's workbook is written: reports/每日營收統計-yyyyMMdd.xlsx in the program folder.
QString ExportPath(const QString& programFolder, const std::optional<QDate>& day);

} // namespace dailyreport
