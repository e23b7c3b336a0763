// Windows selling at once on a million stored sales, each its own process with its own connection,
// through the program's own checkout of four reserved seats. Two loads: saturation (every window
// saves again as soon as its save is done) and office (each window saves once every two seconds on
// average, arrivals at random as on a busy morning), for 1, 8 and 32 windows of one station or of
// four (A001, A002, A003, A010) on the server, and for 1 and 8 windows on the file. The floor is
// measured in the same run on the same database: four plain inserts of the same rows into a table of
// the same columns without key or index, and a commit, by 1 and by 32 processes.
// Counters: p50_ms and p99_ms of each save, checkouts_per_s over the run, failed saves; one window at
// saturation stores the floor's rows before each of its saves too, outside the save's time, and gives
// floor_p50_ms and x_floor, its median over the floor's, both met by the same disk at the same moments.
// The server is a throw-away cluster with durable commits (unless QRL_BENCH_SERVER names one).
#include "BenchEnv.h"
#include "BenchRun.h"
#include "BenchServer.h"
#include "SeatSource.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSaturationSeconds = 5;
constexpr int kOfficeSeconds = 30;
// Every window of the office saves this often on average.
constexpr double kOfficeMeanGapMs = 2000;
const QStringList kStations{QStringLiteral("A001"), QStringLiteral("A002"), QStringLiteral("A003"),
                            QStringLiteral("A010")};

// One seller process: "--seller save|floor|both file|server LOCATION STATION SEED SECONDS office|saturation
// START_MS". Writes "L microseconds" per save and "F" per failed one.
int sellerMain(const QStringList& args)
{
    const bool floor = args.at(2) == QLatin1String("floor");
    // Both: the floor's four rows before each save, so the two meet the same disk.
    const bool both = args.at(2) == QLatin1String("both");
    const bool server = args.at(3) == QLatin1String("server");
    const QString location = args.at(4);
    const QString station = args.at(5);
    const int seed = args.at(6).toInt();
    const int seconds = args.at(7).toInt();
    const bool office = args.at(8) == QLatin1String("office");
    const qint64 startMs = args.at(9).toLongLong();

    AppContext ctx(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 18), QTime(10, 0))),
                   makeSilentInteraction());
    ctx.sConnectionString = server ? ConnectionString::onServer(location, QString())
                                   : ConnectionString(location, BenchEnv::password());
    ctx.dbMain = Database::open(ctx.sConnectionString);
    ctx.sDatabaseName = ctx.dbMain->path();
    ctx.sLocalStationID = station;
    ctx.strLabelID = QStringLiteral("T01");
    // Days of their own for every process of the program's run, so no save meets a seat sold before.
    SeatSource seats{QDate(2040, 1, 1).addDays(qint64(seed) * 400)};
    BareTable bare(ctx.db(), false);
    SeatSource floorSeats{QDate(2040, 1, 1).addDays(qint64(seed) * 400)};
    std::mt19937 random{quint32(seed)};
    std::exponential_distribution<double> gap(1.0 / kOfficeMeanGapMs);

    while (QDateTime::currentMSecsSinceEpoch() < startMs) {
        QThread::msleep(1);
    }
    const qint64 endMs = startMs + qint64(seconds) * 1000;
    double nextMs = double(startMs) + (office ? gap(random) : 0);
    QElapsedTimer clock;
    for (;;) {
        if (office) {
            const qint64 wait = qint64(nextMs) - QDateTime::currentMSecsSinceEpoch();
            if (wait > 0) {
                QThread::msleep(quint64(wait));
            }
            nextMs += gap(random);
        }
        if (QDateTime::currentMSecsSinceEpoch() >= endMs) {
            break;
        }
        bool stored = true;
        if (both) {
            clock.start();
            bare.storeFour(floorSeats, ctx.clock().now());
            std::printf("B %lld\n", qlonglong(clock.nsecsElapsed() / 1000));
        }
        if (floor) {
            clock.start();
            bare.storeFour(seats, ctx.clock().now());
        } else {
            PurchaseList list;
            for (int i = 0; i < 4; ++i) {
                list.AddTicketRecord(ctx, seats.take());
            }
            clock.start();
            stored = checkout::funSaveTransaction(ctx, list);
        }
        const qint64 us = clock.nsecsElapsed() / 1000;
        std::printf(stored ? "L %lld\n" : "F\n", qlonglong(us));
    }
    std::fflush(stdout);
    return 0;
}

// The million sales in a file of this run, and the same sales on the server; each made once.
BenchEnv& fileEnv()
{
    static BenchEnv env(1000000);
    static bool made = false;
    if (!made) {
        BareTable bare(env.ctx().db());
        made = true;
    }
    return env;
}

const QString& serverParameters()
{
    static QString parameters;
    if (parameters.isEmpty()) {
        parameters = benchServer();
        auto db = Database::open(ConnectionString::onServer(parameters, QString()));
        loadServer(*db, fileEnv().ctx().db());
        BareTable bare(*db);
    }
    return parameters;
}

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double perSecond = 0;
    int failed = 0;
};

Figures runSellers(benchmark::State& state, bool server, const QString& mode, bool office, int sellers,
                   int stations)
{
    static int runs = 0;
    ++runs;
    const QString location = server ? serverParameters() : fileEnv().databasePath();
    if (!server) {
        // The benchmark's own connection must not hold the file while the sellers write.
        fileEnv().ctx().dbMain.reset();
    }
    const int seconds = office ? kOfficeSeconds : kSaturationSeconds;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 3000;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < sellers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--seller"), mode,
                  server ? QStringLiteral("server") : QStringLiteral("file"), location,
                  kStations.at(i % stations), QString::number(runs * 64 + i), QString::number(seconds),
                  office ? QStringLiteral("office") : QStringLiteral("saturation"), QString::number(start)});
        processes.push_back(std::move(p));
    }
    std::vector<double> ms;
    std::vector<double> bareMs;
    Figures f;
    for (auto& p : processes) {
        if (!p->waitForFinished(seconds * 1000 + 120000) || p->exitCode() != 0) {
            state.SkipWithError("a seller failed");
            return f;
        }
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("L ")) {
                ms.push_back(line.mid(2).toDouble() / 1000.0);
            } else if (line.startsWith("B ")) {
                bareMs.push_back(line.mid(2).toDouble() / 1000.0);
            } else if (line == "F") {
                ++f.failed;
            }
        }
    }
    if (!server) {
        fileEnv().ctx().dbMain = Database::open(fileEnv().ctx().sConnectionString);
    }
    if (ms.empty()) {
        state.SkipWithError("no save was stored");
        return f;
    }
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    f.perSecond = double(ms.size()) / seconds;
    state.counters["p50_ms"] = f.p50;
    state.counters["p99_ms"] = f.p99;
    state.counters["checkouts_per_s"] = f.perSecond;
    state.counters["saves"] = double(ms.size());
    state.counters["failed"] = f.failed;
    if (!bareMs.empty()) {
        std::sort(bareMs.begin(), bareMs.end());
        const double floorP50 = bareMs[bareMs.size() / 2];
        state.counters["floor_p50_ms"] = floorP50;
        state.counters["x_floor"] = floorP50 > 0 ? f.p50 / floorP50 : 0;
    }
    return f;
}

// Arguments: server (0 the file, 1 the server), sellers.
void BM_Floor(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    for (auto _ : state) {
        runSellers(state, server, QStringLiteral("floor"), false, int(state.range(1)), 1);
    }
}
BENCHMARK(BM_Floor)
    ->ArgNames({"server", "sellers"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 32})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Arguments: server, office (0 saturation, 1 office), sellers, stations.
void BM_Sellers(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    const int sellers = int(state.range(2));
    for (auto _ : state) {
        // One window at saturation also stores the floor's rows before each save (not in its time).
        const bool both = sellers == 1 && state.range(1) == 0;
        runSellers(state, server, both ? QStringLiteral("both") : QStringLiteral("save"), state.range(1) != 0,
                   sellers, int(state.range(3)));
    }
}
BENCHMARK(BM_Sellers)
    ->ArgNames({"server", "office", "sellers", "stations"})
    ->Args({0, 0, 1, 1})
    ->Args({0, 0, 8, 1})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 8, 1})
    ->Args({1, 0, 1, 1})
    ->Args({1, 0, 8, 1})
    ->Args({1, 0, 8, 4})
    ->Args({1, 0, 32, 1})
    ->Args({1, 0, 32, 4})
    ->Args({1, 1, 1, 1})
    ->Args({1, 1, 8, 1})
    ->Args({1, 1, 8, 4})
    ->Args({1, 1, 32, 1})
    ->Args({1, 1, 32, 4})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

// The program is its own seller processes too.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc > 1 && qstrcmp(argv[1], "--seller") == 0) {
        QCoreApplication app(argc, argv);
        return sellerMain(app.arguments());
    }
    QGuiApplication app(argc, argv);
    installFontSubstitutes();
    return runBenchmarks(argc, argv);
}
