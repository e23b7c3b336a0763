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
    measureCheckoutsOfFour(state, ctx, seats);
}
BENCHMARK(BM_SaveTransactionOfFourTickets)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The same four rows and commit without the seat check, for the ratio.
void BM_FourPlainInsertsAndCommit(benchmark::State& state)
{
    BenchEnv env(1000000);
    AppContext& ctx = env.ctx();
    Database& db = ctx.db();
    SeatSource seats{QDate(2032, 1, 1)};
    qint64 n = 0;
    const QString insert = QStringLiteral(
        R"(INSERT INTO "O_售票紀錄" ("購票日期", "車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
           "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    for (auto _ : state) {
        Transaction t(db);
        for (int i = 0; i < 4; ++i) {
            const TicketRecord r = seats.take();
            db.execute(insert, {ctx.clock().now(), QStringLiteral("Z%1").arg(++n, 7, 10, QLatin1Char('0')),
                                r.TrainDate, r.TrainLine, r.TrainNumber, r.SID_Origin, r.SID_Destination,
                                r.CarriageClass, r.CarriageNumber, r.SeatNumber, r.TicketPriceType,
                                r.TicketTripType, r.TicketPrice, QStringLiteral("X9999999")});
        }
        t.commit();
    }
}
BENCHMARK(BM_FourPlainInsertsAndCommit)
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
