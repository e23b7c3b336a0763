#include "BenchEnv.h"
#include "SalesGenerator.h"
#include "app/modMain.h"
#include "core/Settings.h"
#include "data/modDB.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kLookup = QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");

void BM_GetStatementValue_KeptOpen(benchmark::State& state)
{
    BenchEnv env;
    AppContext& ctx = env.ctx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(modDB::GetStatementValue(ctx, kLookup, {QStringLiteral("A010")}));
    }
}
BENCHMARK(BM_GetStatementValue_KeptOpen)->Unit(benchmark::kMicrosecond);

// The same lookup with a keyed open of the file per call, as a connection per query would cost.
void BM_GetStatementValue_FreshKeyedOpen(benchmark::State& state)
{
    BenchEnv env;
    const ConnectionString cs{env.databasePath(), BenchEnv::password()};
    for (auto _ : state) {
        auto db = Database::open(cs);
        benchmark::DoNotOptimize(db->scalar(kLookup, {QStringLiteral("A010")}));
    }
}
BENCHMARK(BM_GetStatementValue_FreshKeyedOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SystemInitial(benchmark::State& state)
{
    BenchEnv env;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString());
    for (auto _ : state) {
        AppContext ctx(std::make_unique<SystemClock>(), makeSilentInteraction());
        modMain::SystemInitial(ctx, env.folder());
        benchmark::DoNotOptimize(ctx.dbMain.get());
    }
}
BENCHMARK(BM_SystemInitial)->Unit(benchmark::kMillisecond)->Iterations(10);

// Writing generated sales into a fresh demo database; rows per second is the figure.
void BM_GenerateSales(benchmark::State& state)
{
    const qint64 rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        BenchEnv env;
        auto db = Database::open(ConnectionString{env.databasePath(), BenchEnv::password()});
        state.ResumeTiming();
        salesgen::Options o;
        o.rows = rows;
        benchmark::DoNotOptimize(salesgen::Fill(*db, o));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GenerateSales)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
