#include "BenchEnv.h"
#include "SeatSource.h"
#include "data/SqliteDatabase.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SaveTransactionOfFourTickets(benchmark::State& state)
{
    BenchEnv env(state.range(0));
    AppContext& ctx = env.ctx();
    SeatSource seats{QDate(2031, 1, 1)};
    SeatSource floorSeats{QDate(2031, 1, 1)};
    measureCheckoutsOfFourAgainstFloor(state, ctx, seats, floorSeats);
}
// The floor (four inserts and a commit into a bare table of the same columns) is measured in the same
// run on the same file: see x_floor.
BENCHMARK(BM_SaveTransactionOfFourTickets)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// What each commit asks first: whether the path still names the file that was opened.
void BM_PathStillNamesTheOpenFile(benchmark::State& state)
{
    BenchEnv env(10000);
    auto* file = dynamic_cast<SqliteDatabase*>(&env.ctx().db());
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->stillAtItsPath());
    }
}
BENCHMARK(BM_PathStillNamesTheOpenFile)->Unit(benchmark::kMicrosecond);

// A day inside the generated history at every size (ten thousand sales reach back to late November), whatever
// day the benchmark runs on.
void BM_FreeSeatsOfOneDateAndTrain(benchmark::State& state)
{
    BenchEnv env(state.range(0));
    AppContext& ctx = env.ctx();
    const QDate day(2026, 12, 10);
    const QList<ticketform::SeatFilter> inList{{day, 5, 1, 1}, {day, 5, 1, 2}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ticketform::FreeSeats(ctx, day, QStringLiteral("5"), inList));
    }
}
BENCHMARK(BM_FreeSeatsOfOneDateAndTrain)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
