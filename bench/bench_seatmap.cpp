#include "BenchEnv.h"
#include "data/Database.h"
#include "sales/SeatMap.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kSales = 1000000;
const QDate kFullDay(2027, 3, 1);

// The million generated sales, and one train sold out on a day of its own: every seat of train 5.
BenchEnv& env()
{
    static BenchEnv e(kSales);
    static bool filled = [] {
        Database& db = e.ctx().db();
        Transaction t(db);
        int n = 0;
        Query seats(
            db, QStringLiteral(R"(SELECT "車廂編號", "座位編號" FROM "B_列車座位表" WHERE "車廂編號" <= 6)"));
        while (seats.next()) {
            db.execute(QStringLiteral(
                           R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次",
                "起站代碼", "迄站代碼", "車種", "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號", "退票")
                VALUES (?, '2027-02-20 09:00:00', ?, 1, 5, 'A001', 'A010', 1, ?, ?, 1, 0, 196, 'Z0000001', 0))"),
                       {QStringLiteral("Z%1").arg(++n, 7, 10, QLatin1Char('0')),
                        kFullDay.toString(Qt::ISODate), seats.value(0), seats.value(1)});
        }
        t.commit();
        return true;
    }();
    (void)filled;
    return e;
}

// One opening of the seat map of a full train: every seat sold, one query.
void BM_SeatMapFullTrain(benchmark::State& state)
{
    Database& db = env().ctx().db();
    for (auto _ : state) {
        const QList<seatmap::Carriage> cars = seatmap::Load(db, kFullDay, 5, {});
        benchmark::DoNotOptimize(cars.size());
    }
}
BENCHMARK(BM_SeatMapFullTrain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A generated day: some seats sold, most free.
void BM_SeatMapGeneratedDay(benchmark::State& state)
{
    Database& db = env().ctx().db();
    qint64 i = 0;
    for (auto _ : state) {
        const QDate day = QDate(2026, 12, 31).addDays(-(i++ % 3000));
        benchmark::DoNotOptimize(seatmap::Load(db, day, 5, {}).size());
    }
}
BENCHMARK(BM_SeatMapGeneratedDay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
