/*
 * Measures the lookups made while selling: the next ticket and transaction numbers, whether a seat
 * is sold, and a fare. main first prints the query plans, the row count and the next numbers, then
 * runs the benchmarks. Its first call to env() builds the shared database, which keeps that cost
 * out of the timings.
 */
#include "BenchEnv.h"
#include "BenchRun.h"
#include "core/LocalZone.h"
#include "data/Database.h"
#include "sales/modQRL.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qint64 kSales = 1000000;

// One environment for every benchmark: the million-row database is copied once.
BenchEnv& env()
{
    // Built on the first call, which main makes after pinning the time zone and creating the
    // application object.
    static BenchEnv e(kSales);
    return e;
}

void BM_GetNewTicketID(benchmark::State& state)
{
    AppContext& ctx = env().ctx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(modQRL::GetNewTicketID(ctx, 0));
    }
}
BENCHMARK(BM_GetNewTicketID)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetNewTransactionID(benchmark::State& state)
{
    AppContext& ctx = env().ctx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(modQRL::GetNewTransactionID(ctx));
    }
}
BENCHMARK(BM_GetNewTransactionID)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Seats over the generated days and trains, sold and free ones alike.
void BM_IsSeatSold(benchmark::State& state)
{
    AppContext& ctx = env().ctx();
    const int trains[] = {5, 6, 211, 214};
    qint64 i = 0;
    for (auto _ : state) {
        QString result;
        const QDate day = QDate(2026, 12, 31).addDays(-(i % 3000));
        const qint32 train = trains[i % 4];
        // Day, train, carriage and seat step at different rates to spread the lookups. For i = 157
        // this asks for 2026-07-27, train 6, carriage 3, and seat 1, as 157 / 7 = 22 wraps to 0.
        benchmark::DoNotOptimize(
            modQRL::IsSeatSold(ctx, day, train, qint16(1 + i % 5), qint16(1 + (i / 7) % 22), result));
        ++i;
    }
}
BENCHMARK(BM_IsSeatSold)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetTicketPrice(benchmark::State& state)
{
    AppContext& ctx = env().ctx();
    qint64 i = 0;
    for (auto _ : state) {
        // The origin changes on each call and the destination on every 17th, so 289 calls cover
        // each pair of stations, including both directions and a station paired with itself. For i
        // = 20 the pair is A004 to A002.
        const QString a = QStringLiteral("A%1").arg(1 + i % 17, 3, 10, QLatin1Char('0'));
        const QString b = QStringLiteral("A%1").arg(1 + (i / 17) % 17, 3, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(
            modQRL::GetTicketPrice(ctx, 1, qint16(1 + i % 2), a, b, qint16(1 + i % 2), qint16(i % 3)));
        ++i;
    }
}
BENCHMARK(BM_GetTicketPrice)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Shows how SQLite would run a statement without running it. Column 3 holds the readable step:
// SEARCH means a lookup by index or key, SCAN a walk through the whole table.
void printPlan(Database& db, const char* name, const QString& sql, const QVariantList& params)
{
    std::printf("query plan of %s:\n", name);
    Query q(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (q.next()) {
        std::printf("    %s\n", q.value(3).toString().toUtf8().constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    Database& db = env().ctx().db();
    printPlan(db, "IsSeatSold", modQRL::sql::SeatSold(), {QDate(2026, 12, 20), 211, 3, 5});
    printPlan(db, "GetNewTicketID", modQRL::sql::HighestTicketID(),
              {QStringLiteral("A"), QStringLiteral("B")});
    printPlan(db, "GetNewTransactionID", modQRL::sql::HighestTransactionID(),
              {QStringLiteral("X"), QStringLiteral("Y")});
    printPlan(db, "GetTicketPrice", modQRL::sql::Fare(1),
              {QStringLiteral("A001"), QStringLiteral("A010"), 1});
    printPlan(db, "GetStationName", modQRL::sql::StationName(), {QStringLiteral("A001")});
    std::printf(
        "sales rows: %s\n",
        db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toString().toUtf8().constData());
    std::printf("next ticket: %s, next transaction: %s\n",
                modQRL::GetNewTicketID(env().ctx(), 0).toUtf8().constData(),
                modQRL::GetNewTransactionID(env().ctx()).toUtf8().constData());
    // Brings the plans out ahead of the benchmark results even when the output goes to a file or
    // pipe.
    std::fflush(stdout);
    return runBenchmarks(argc, argv);
}
