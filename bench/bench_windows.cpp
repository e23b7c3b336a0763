#include "BenchEnv.h"
#include "aftersale/TicketGridModel.h"
#include "aftersale/TicketQuery.h"
#include "data/PagedModel.h"
#include "data/PagedQuery.h"
#include "reports/DailyReport.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>

// The reprint, refund and report windows over 10k, 100k and 1M stored sales: what opening a list,
// scrolling it and searching it cost. Each program run prints how each figure grows from 10k to 1M.
namespace {

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("sales")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// A ticket picker over the whole history, filled as the window fills it on opening.
struct Picker
{
    Picker(Database& db, aftersale::Listing listing) : source(db, aftersale::TicketPickerSql(listing), {})
    {
        model.setSource(&source);
        model.reload();
    }
    paged::QueryPageSource source;
    PagedModel model;
};

// The ticket picker's first screen: the unrefunded sales (refund) or every sale (reprint).
void BM_TicketPickerOpens(benchmark::State& state, aftersale::Listing listing)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    for (auto _ : state) {
        Picker picker(db, listing);
        benchmark::DoNotOptimize(picker.model.rowCount());
    }
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK_CAPTURE(BM_TicketPickerOpens, refund, aftersale::Listing::Unrefunded)->Apply(sizes);
BENCHMARK_CAPTURE(BM_TicketPickerOpens, reprint, aftersale::Listing::IncludingRefunded)->Apply(sizes);

// One page read while the reprint picker is scrolled towards its end.
void BM_ReprintPickerScrollPage(benchmark::State& state)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    Picker picker(db, aftersale::Listing::IncludingRefunded);
    PagedModel& model = picker.model;
    for (auto _ : state) {
        if (!model.canFetchMore({})) {
            state.PauseTiming();
            model.reload();
            state.ResumeTiming();
        }
        model.fetchMore({});
    }
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK(BM_ReprintPickerScrollPage)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// A click on the travel date heading of the reprint picker: the whole list sorted by the database.
void BM_ReprintPickerSortByDate(benchmark::State& state)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    Picker picker(db, aftersale::Listing::IncludingRefunded);
    PagedModel& model = picker.model;
    for (auto _ : state) {
        picker.source.setOrder(1, false);
        model.reload();
    }
}
BENCHMARK(BM_ReprintPickerSortByDate)->Apply(sizes);

// The End key of the picker: the last page of ten years.
void BM_ReprintPickerEnd(benchmark::State& state)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    Picker picker(db, aftersale::Listing::IncludingRefunded);
    PagedModel& model = picker.model;
    for (auto _ : state) {
        model.anchorAtEnd();
    }
}
BENCHMARK(BM_ReprintPickerEnd)->Apply(sizes);

// The reprint and refund grids open on every sale (no filter filled), at the latest sales as the
// windows open them.
void BM_TicketGridOpens(benchmark::State& state, aftersale::Listing listing)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    for (auto _ : state) {
        TicketGridModel model;
        model.reset(db, {}, listing, TicketGridModel::Start::AtEnd);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK_CAPTURE(BM_TicketGridOpens, reprint, aftersale::Listing::Unrefunded)->Apply(sizes);
BENCHMARK_CAPTURE(BM_TicketGridOpens, refund, aftersale::Listing::IncludingRefunded)->Apply(sizes);

// One page read while the reprint or refund grid is scrolled towards its end; the rows far above are
// let go as it goes.
void BM_TicketGridScrollPage(benchmark::State& state, aftersale::Listing listing)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    TicketGridModel model;
    model.reset(db, {}, listing);
    for (auto _ : state) {
        if (!model.canFetchMore({})) {
            state.PauseTiming();
            model.reset(db, {}, listing);
            state.ResumeTiming();
        }
        model.fetchMore({});
    }
    state.counters["rows_held"] = model.rowCount();
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK_CAPTURE(BM_TicketGridScrollPage, reprint, aftersale::Listing::Unrefunded)
    ->Apply(sizes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TicketGridScrollPage, refund, aftersale::Listing::IncludingRefunded)
    ->Apply(sizes)
    ->Unit(benchmark::kMicrosecond);

// The reprint picker dragged from its first row to its last: every sale read once, a page at a time.
// The memory it ends with is what a clerk's drag through ten years leaves held (run it alone to read
// RSS_MB); `kept_all` is the same list holding every row it read.
void BM_ReprintPickerScrollToEnd(benchmark::State& state, bool keepAll)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    int held = 0;
    qint64 pages = 0;
    QElapsedTimer reading;
    qint64 readingNs = 0;
    for (auto _ : state) {
        paged::QueryPageSource source(db, aftersale::TicketPickerSql(aftersale::Listing::IncludingRefunded),
                                      {});
        PagedModel model;
        if (keepAll) {
            model.setKeptRows(std::numeric_limits<int>::max());
        }
        model.setSource(&source);
        model.reload();
        while (model.canFetchMore({})) {
            reading.start();
            model.fetchMore({});
            readingNs += reading.nsecsElapsed();
            held = std::max(held, model.rowCount());
            ++pages;
        }
        state.counters["RSS_MB"] = processMegabytes("VmRSS:");
    }
    state.counters["rows_held"] = held;
    state.counters["page_us"] = pages > 0 ? double(readingNs) / 1000.0 / double(pages) : 0.0;
}
BENCHMARK_CAPTURE(BM_ReprintPickerScrollToEnd, kept, false)->Apply(sizes)->Iterations(1);
BENCHMARK_CAPTURE(BM_ReprintPickerScrollToEnd, kept_all, true)->Apply(sizes)->Iterations(1);

// A search with only a train number: one that sold nothing (the worst case of a walk in ticket order)
// and one of the main trains.
void BM_TrainOnlySearch(benchmark::State& state, int train)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    aftersale::TicketFilter filter;
    filter.trainNumber = train;
    qint64 rows = 0;
    for (auto _ : state) {
        TicketGridModel model;
        model.reset(db, filter, aftersale::Listing::Unrefunded);
        rows = model.rowCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_TrainOnlySearch, train_without_sales, 7)->Apply(sizes);
BENCHMARK_CAPTURE(BM_TrainOnlySearch, train_211, 211)->Apply(sizes);

// The daily report with the date left empty: its first screen and its totals over every sale.
void BM_DailyReportAllSales(benchmark::State& state)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    for (auto _ : state) {
        dailyreport::TicketListPages pages(db, std::nullopt);
        PagedModel model;
        model.setSource(&pages);
        model.reload();
        benchmark::DoNotOptimize(dailyreport::Totals(db, std::nullopt).totalAmount());
    }
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK(BM_DailyReportAllSales)->Apply(sizes);

void BM_DailyReportAllSalesFirstScreenOnly(benchmark::State& state)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    for (auto _ : state) {
        dailyreport::TicketListPages pages(db, std::nullopt);
        PagedModel model;
        model.setSource(&pages);
        model.reload();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_DailyReportAllSalesFirstScreenOnly)->Apply(sizes);

// The totals of every sale alone: summed from the day totals the database keeps (what the report
// reads), and counted from the sales one by one (what it read before they were kept).
void BM_DailyReportTotalsOfAllSales(benchmark::State& state, bool daysKept)
{
    Database& db = sharedBenchEnv(state.range(0)).ctx().db();
    QVariantList params;
    const QString sql = dailyreport::TotalsSql(std::nullopt, params, daysKept);
    for (auto _ : state) {
        Query q(db, sql, params);
        q.next();
        benchmark::DoNotOptimize(q.value(0));
    }
}
BENCHMARK_CAPTURE(BM_DailyReportTotalsOfAllSales, kept_days, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_DailyReportTotalsOfAllSales, counted_sales, false)->Apply(sizes);

// A keyed look-up of a sale anywhere in the history.
void BM_SaleKeyedLookup(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    Database& db = sharedBenchEnv(sales).ctx().db();
    std::mt19937 rng(7);
    std::uniform_int_distribution<qint64> pick(1, sales);
    const QString sql = QStringLiteral(R"(SELECT "票價" FROM "O_售票紀錄" WHERE "車票編號" = ?)");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            db.scalar(sql, {QStringLiteral("A%1").arg(pick(rng), 7, 10, QLatin1Char('0'))}));
    }
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
}
BENCHMARK(BM_SaleKeyedLookup)->Apply(sizes)->Unit(benchmark::kMicrosecond);

} // namespace
