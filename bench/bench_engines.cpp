// The file and the server side by side on the same million sales: a checkout of four tickets, the next
// ticket number, the free seats of a train and day, the day's report. The server runs on this machine
// over its socket (a throw-away cluster with durable commits, unless QRL_BENCH_SERVER names one).
#include "BenchEnv.h"
#include "BenchServer.h"
#include "SeatSource.h"
#include "core/QrlError.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"
#include "reports/DailyReport.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"
#include "sales/modQRL.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

AppContext& serverContext()
{
    static std::unique_ptr<AppContext> ctx;
    if (ctx) {
        return *ctx;
    }
    const QString server = benchServer();
    AppContext& file = reportDayContext();
    ctx = std::make_unique<AppContext>(
        std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 18), QTime(10, 0))), makeSilentInteraction());
    ctx->sConnectionString = ConnectionString::onServer(server, QString());
    ctx->dbMain = Database::open(ctx->sConnectionString);
    loadServer(*ctx->dbMain, file.db());
    ctx->sDatabaseName = ctx->dbMain->path();
    ctx->sLocalStationID = QStringLiteral("A001");
    ctx->strLabelID = QStringLiteral("T01");
    return *ctx;
}

AppContext& context(const benchmark::State& state)
{
    return state.range(0) == 0 ? reportDayContext() : serverContext();
}

void engines(benchmark::internal::Benchmark* b)
{
    b->ArgName("server")->Arg(0)->Arg(1);
}

void BM_Engine_CheckoutOfFourTickets(benchmark::State& state)
{
    AppContext& ctx = context(state);
    // Each engine's own days, kept across the benchmark's runs, so no run meets a seat sold before.
    static SeatSource sources[2] = {{QDate(2033, 1, 1)}, {QDate(2038, 1, 1)}};
    static SeatSource floors[2] = {{QDate(2033, 1, 1)}, {QDate(2038, 1, 1)}};
    SeatSource& seats = sources[state.range(0) != 0 ? 1 : 0];
    measureCheckoutsOfFourAgainstFloor(state, ctx, seats, floors[state.range(0) != 0 ? 1 : 0]);
}
BENCHMARK(BM_Engine_CheckoutOfFourTickets)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_Engine_NextTicketNumber(benchmark::State& state)
{
    AppContext& ctx = context(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(modQRL::GetNewTicketID(ctx, 0));
    }
}
BENCHMARK(BM_Engine_NextTicketNumber)
    ->Apply(engines)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_Engine_FreeSeats(benchmark::State& state)
{
    AppContext& ctx = context(state);
    const QDate day = ctx.clock().today().addDays(2);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = ticketform::FreeSeats(ctx, day, QStringLiteral("5"), {}).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Engine_FreeSeats)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_Engine_DaysReport(benchmark::State& state)
{
    Database& db = context(state).db();
    qint64 rows = 0;
    for (auto _ : state) {
        const ReportGrid list = dailyreport::TicketList(db, kReportDay);
        const dailyreport::DailyTotals totals = dailyreport::Totals(db, kReportDay);
        rows = list.rowCount();
        benchmark::DoNotOptimize(totals.totalAmount());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Engine_DaysReport)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
