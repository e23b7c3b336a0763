#include "BenchEnv.h"
#include "BenchRun.h"
#include "aftersale/TicketGridModel.h"
#include "aftersale/TicketQuery.h"
#include "core/LocalZone.h"
#include "reports/DailyReport.h"
#include "reports/modExcel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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
