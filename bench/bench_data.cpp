#include "BenchEnv.h"
#include "SalesGenerator.h"
#include "app/modMain.h"
#include "core/Settings.h"
#include "data/FileCipher.h"
#include "data/SqliteDatabase.h"
#include "data/modDB.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

namespace {

const QString kLookup = QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("sales")->Arg(10000)->Arg(100000)->Arg(1000000);
}

// Pages the connection has read from the disk (each decrypted and checked) since the last call.
double pagesRead(Database& db)
{
    auto* file = dynamic_cast<SqliteDatabase*>(&db);
    int current = 0;
    int highest = 0;
    if (file) {
        sqlite3_db_status(file->handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
    }
    return current;
}

// How many pages each look-up read from the disk rather than found in the cache.
void countPagesRead(benchmark::State& state, Database& db)
{
    state.counters["pages_read"] = benchmark::Counter(pagesRead(db), benchmark::Counter::kAvgIterations);
}

QString ticket(qint64 n)
{
    return QStringLiteral("A%1").arg(n, 7, 10, QLatin1Char('0'));
}

void BM_GetStatementValue_KeptOpen(benchmark::State& state)
{
    AppContext& ctx = sharedBenchEnv(state.range(0)).ctx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(modDB::GetStatementValue(ctx, kLookup, {QStringLiteral("A010")}));
    }
}
BENCHMARK(BM_GetStatementValue_KeptOpen)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// Times look-ups of sales by their ticket number through the shared connection, tickets drawn from
// first…last, and counts the pages read from the disk meanwhile.
void timeSaleLookups(benchmark::State& state, AppContext& ctx, unsigned seed, qint64 first, qint64 last)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<qint64> pick(first, last);
    const QString sql = QStringLiteral(R"(SELECT "票價" FROM "O_售票紀錄" WHERE "車票編號" = ?)");
    pagesRead(ctx.db());
    for (auto _ : state) {
        benchmark::DoNotOptimize(modDB::GetStatementValue(ctx, sql, {ticket(pick(rng))}));
    }
    countPagesRead(state, ctx.db());
}

// A sale by its ticket number, anywhere in the history, through the shared connection.
void BM_SaleLookup(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    AppContext& ctx = sharedBenchEnv(sales).ctx();
    timeSaleLookups(state, ctx, 11, 1, sales);
}
BENCHMARK(BM_SaleLookup)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// The same look-ups once the page cache holds the sales and their key, as in a program that has been
// open a while. One walk of the table in key order reads each of their pages once; at a million sales
// the first look-ups of BM_SaleLookup instead read and decrypt a page from the disk for most tickets.
void BM_SaleLookupWarm(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    AppContext& ctx = sharedBenchEnv(sales).ctx();
    // A file of an earlier version keeps the key apart from the rows: the walk reads both.
    const bool keyApart =
        ctx.db()
            .scalar(QStringLiteral(
                R"(SELECT COUNT(*) FROM "sqlite_master" WHERE "name" = 'sqlite_autoindex_O_售票紀錄_1')"))
            .toInt() > 0;
    ctx.db().scalar(
        QStringLiteral(R"(SELECT COUNT("票價") FROM "O_售票紀錄" %1 WHERE "車票編號" >= '')")
            .arg(keyApart ? QStringLiteral(R"(INDEXED BY "sqlite_autoindex_O_售票紀錄_1")") : QString()));
    timeSaleLookups(state, ctx, 11, 1, sales);
}
BENCHMARK(BM_SaleLookupWarm)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// Look-ups of the last ten thousand sales, as the day's reprints, refunds and seat checks make them.
void BM_RecentSaleLookup(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    AppContext& ctx = sharedBenchEnv(sales).ctx();
    timeSaleLookups(state, ctx, 17, std::max<qint64>(1, sales - 10000 + 1), sales);
}
BENCHMARK(BM_RecentSaleLookup)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// The same look-up on a million sales with the page cache set to the given size (MB; 0 = as opened),
// and with memory-mapped reads asked for (second argument 1), to choose the cache the file gets.
void BM_SaleLookupCache(benchmark::State& state)
{
    const qint64 sales = 1000000;
    BenchEnv& e = sharedBenchEnv(sales);
    auto db = Database::open(ConnectionString{e.databasePath(), BenchEnv::password()});
    if (state.range(0) > 0) {
        db->executeScript(QStringLiteral("PRAGMA cache_size=-%1;").arg(state.range(0) * 1024));
    }
    if (state.range(1) > 0) {
        db->executeScript(QStringLiteral("PRAGMA mmap_size=1073741824;"));
    }
    std::mt19937 rng(13);
    std::uniform_int_distribution<qint64> pick(1, sales);
    const QString sql = QStringLiteral(R"(SELECT "票價" FROM "O_售票紀錄" WHERE "車票編號" = ?)");
    // Warm the cache as a day of look-ups would.
    for (int i = 0; i < 200000; ++i) {
        db->scalar(sql, {ticket(pick(rng))});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->scalar(sql, {ticket(pick(rng))}));
    }
    state.counters["cache_KB"] = db->scalar(QStringLiteral("PRAGMA cache_size")).toDouble();
}
BENCHMARK(BM_SaleLookupCache)
    ->ArgNames({"cache_MB", "mmap"})
    ->Args({0, 0})
    ->Args({32, 0})
    ->Args({64, 0})
    ->Args({128, 0})
    ->Args({256, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

// The same lookup with a keyed open of the file per call, as a connection per query would cost: the
// key is derived at the first open of the file only.
void BM_GetStatementValue_FreshKeyedOpen(benchmark::State& state)
{
    BenchEnv& e = sharedBenchEnv(state.range(0));
    const ConnectionString cs{e.databasePath(), BenchEnv::password()};
    for (auto _ : state) {
        auto db = Database::open(cs);
        benchmark::DoNotOptimize(db->scalar(kLookup, {QStringLiteral("A010")}));
    }
}
BENCHMARK(BM_GetStatementValue_FreshKeyedOpen)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

// One derivation of a file's key from its password, as the first open of a file in a process costs
// (every further open of it takes the derived key): 0 for a file made before (the engine's PBKDF2,
// 64,000 rounds), 1 for a file made today (scrypt).
void BM_KeyDerivation(benchmark::State& state)
{
    filecipher::Scheme scheme = filecipher::NewScheme();
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray salt = filecipher::NewSalt(scheme);
        if (state.range(0) == 0) {
            salt[0] = 'E';
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(filecipher::KeySpec(BenchEnv::password(), salt));
    }
}
BENCHMARK(BM_KeyDerivation)->ArgName("today")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SystemInitial(benchmark::State& state)
{
    BenchEnv& e = sharedBenchEnv(state.range(0));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString());
    for (auto _ : state) {
        AppContext ctx(std::make_unique<SystemClock>(), makeSilentInteraction());
        modMain::SystemInitial(ctx, e.folder());
        benchmark::DoNotOptimize(ctx.dbMain.get());
    }
}
BENCHMARK(BM_SystemInitial)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(10);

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
BENCHMARK(BM_GenerateSales)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
