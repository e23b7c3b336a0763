#include "BenchEnv.h"
#include "BenchRun.h"
#include "aftersale/TicketGridModel.h"
#include "aftersale/TicketQuery.h"
#include "core/LocalZone.h"
#include "data/SqliteDatabase.h"
#include "reports/DailyReport.h"
#include "reports/modExcel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

namespace {

void BM_DailyListAndTotals(benchmark::State& state)
{
    Database& db = reportDayContext().db();
    qint64 rows = 0;
    for (auto _ : state) {
        const ReportGrid list = dailyreport::TicketList(db, kReportDay);
        const dailyreport::DailyTotals totals = dailyreport::Totals(db, kReportDay);
        rows = list.rowCount();
        benchmark::DoNotOptimize(totals.totalAmount());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DailyListAndTotals)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// With no valid day the report lists and counts every stored sale.
void BM_ListOfAllSales(benchmark::State& state)
{
    Database& db = reportDayContext().db();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = dailyreport::TicketList(db, std::nullopt).rowCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ListOfAllSales)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TotalsOfAllSales(benchmark::State& state)
{
    Database& db = reportDayContext().db();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dailyreport::Totals(db, std::nullopt).totalAmount());
    }
}
BENCHMARK(BM_TotalsOfAllSales)->Unit(benchmark::kMillisecond);

void BM_DailyExport(benchmark::State& state)
{
    AppContext& ctx = reportDayContext();
    const ReportGrid list = dailyreport::TicketList(ctx.db(), kReportDay);
    const dailyreport::DailyTotals totals = dailyreport::Totals(ctx.db(), kReportDay);
    const QString path = dailyreport::ExportPath(ctx.programFolder, kReportDay);
    for (auto _ : state) {
        modExcel::WriteWorkbook(
            path, dailyreport::Workbook(list, totals, kReportDay.toString(QStringLiteral("yyyy/MM/dd"))));
    }
    state.counters["rows"] = double(list.rowCount());
}
BENCHMARK(BM_DailyExport)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The engine's page cache of the file (bounded by the cache size the connection sets), in MB.
double pageCacheMegabytes(Database& db)
{
    auto* file = dynamic_cast<SqliteDatabase*>(&db);
    int current = 0;
    int highest = 0;
    if (!file ||
        sqlite3_db_status(file->handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK) {
        return 0;
    }
    return double(current) / (1024.0 * 1024.0);
}

// The peak of resident memory starts again from what the process holds now.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// 開啟Excel with an empty date: every stored sale read a page at a time and written to the workbook
// row by row. rows_per_s is of wall time; peak_MB is the process's peak during the export, grown_MB
// how far that peak lies above what the process held before it, and cache_MB how much of that growth
// is the engine's page cache filling up to its bound as every page of the table is read once.
void BM_ExportEverySale(benchmark::State& state)
{
    AppContext& ctx = sharedBenchEnv(state.range(0)).ctx();
    const dailyreport::DailyTotals totals = dailyreport::Totals(ctx.db(), std::nullopt);
    const QString path = dailyreport::ExportPath(ctx.programFolder, std::nullopt);
    qint64 rows = 0;
    double seconds = 0;
    double before = 0;
    double peak = 0;
    double cacheBefore = 0;
    for (auto _ : state) {
        before = processMegabytes("VmRSS:");
        cacheBefore = pageCacheMegabytes(ctx.db());
        resetPeakMemory();
        QElapsedTimer wall;
        wall.start();
        rows = 0;
        if (!dailyreport::WriteWorkbook(ctx.db(), path, std::nullopt, QString(), [&](qint64 n) {
                rows = n;
                return true;
            })) {
            state.SkipWithError("the export was cancelled");
        }
        seconds = double(wall.nsecsElapsed()) / 1e9;
        peak = processMegabytes("VmHWM:");
    }
    const qint64 expected = totals.totalTicketCount();
    if (rows < expected - 2000 || !QFile::exists(path)) {
        state.SkipWithError("the workbook does not hold every sale");
    }
    state.counters["rows"] = double(expected);
    state.counters["rows_per_s"] = seconds > 0 ? double(expected) / seconds : 0;
    state.counters["peak_MB"] = peak;
    state.counters["grown_MB"] = peak - before;
    state.counters["cache_MB"] = pageCacheMegabytes(ctx.db()) - cacheBefore;
    state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportEverySale)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The reprint and refund windows open on every unrefunded sale: the grid's first page, and the whole
// table as a clerk scrolling to its end would read it. One ticket typed in is the everyday search.
void BM_TicketSearch(benchmark::State& state)
{
    Database& db = reportDayContext().db();
    aftersale::TicketFilter filter;
    aftersale::TicketPage page;
    if (state.range(0) == 0) {
        filter.ticketId = dailyreport::TicketList(db, kReportDay).rows.value(0).value(1);
    } else if (state.range(0) == 1) {
        page.limit = TicketGridModel::PageSize;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        rows = aftersale::LoadTickets(db, filter, aftersale::Listing::Unrefunded, page).rows.size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TicketSearch)
    ->ArgName("one_firstpage_all")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
