// The file and the server side by side on the same million sales: a checkout of four tickets, the next
// ticket number, the free seats of a train and day, the day's report. The server runs on this machine
// over its socket (a throw-away cluster with durable commits, unless QRL_BENCH_SERVER names one).
#include "BenchEnv.h"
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

QString clusterFolder()
{
    return QStringLiteral("/tmp/qrl-pg-bench-") +
           QString::fromLatin1(QCryptographicHash::hash(QCoreApplication::applicationDirPath().toUtf8(),
                                                        QCryptographicHash::Md5)
                                   .toHex()
                                   .left(8));
}

// The cluster this run started, stopped and removed when the program ends.
struct Cluster
{
    bool started = false;
    QString folder;
    ~Cluster()
    {
        if (started) {
            // Static destruction comes after the application object: no Qt process helper here.
            const QByteArray command = QByteArray(QRL_PG_CLUSTER_SCRIPT) + " stop " + folder.toLocal8Bit();
            [[maybe_unused]] const int status = std::system(command.constData());
        }
    }
};

QString literal(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        return QStringLiteral("NULL");
    }
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
        return v.toString();
    }
    return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The file's sales, loaded into the server in large statements (a row at a time would take minutes).
void loadSales(Database& from, Database& to)
{
    const QStringList columns = from.columnNames(QStringLiteral("O_售票紀錄"));
    QStringList quoted;
    for (const QString& c : columns) {
        quoted << quoteIdentifier(c);
    }
    const QString head =
        QStringLiteral(R"(INSERT INTO "O_售票紀錄" (%1) VALUES )").arg(quoted.join(QStringLiteral(", ")));
    Query q(from, QStringLiteral(R"(SELECT %1 FROM "O_售票紀錄")").arg(quoted.join(QStringLiteral(", "))));
    QStringList rows;
    auto flush = [&] {
        if (!rows.isEmpty()) {
            to.executeScript(head + rows.join(QStringLiteral(", ")));
            rows.clear();
        }
    };
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) {
            values << literal(q.value(i));
        }
        rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (rows.size() == 5000) {
            flush();
        }
    }
    flush();
    schema::FillSalesDays(to);
    schema::KeepTransactionNumbersAhead(to);
    to.executeScript(QStringLiteral("ANALYZE"));
}

AppContext& serverContext()
{
    static Cluster cluster;
    static std::unique_ptr<AppContext> ctx;
    if (ctx) {
        return *ctx;
    }
    QString server = qEnvironmentVariable("QRL_BENCH_SERVER");
    if (server.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QRL_PG_DURABLE"), QStringLiteral("1"));
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral(QRL_PG_CLUSTER_SCRIPT), {QStringLiteral("start"), clusterFolder()});
        if (!start.waitForFinished(120000) || start.exitCode() != 0) {
            std::fprintf(stderr, "no server for the benchmark: %s\n",
                         start.readAllStandardError().constData());
            std::exit(1);
        }
        cluster.started = true;
        cluster.folder = clusterFolder();
        server = QStringLiteral("host=%1 dbname=qrl user=postgres").arg(clusterFolder());
    }
    AppContext& file = reportDayContext();
    ctx = std::make_unique<AppContext>(
        std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 18), QTime(10, 0))), makeSilentInteraction());
    ctx->sConnectionString = ConnectionString::onServer(server, QString());
    ctx->dbMain = Database::open(ctx->sConnectionString);
    schema::Create(*ctx->dbMain, true);
    loadSales(file.db(), *ctx->dbMain);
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
    SeatSource& seats = sources[state.range(0) != 0 ? 1 : 0];
    measureCheckoutsOfFour(state, ctx, seats);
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

// Seller processes racing for one train (the concurrency test's sellers): 2,000 checkouts of 1 to 4
// seats in all, shared among 1, 2, 4 or 8 of them, on a fresh installation of each engine.
void BM_Engine_Sellers(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    const int sellers = int(state.range(1));
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tests/qrl-test-seller"));
    static int installations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        if (server) {
            Database& db = serverContext().db();
            const QString name = QStringLiteral("sellers_%1").arg(++installations);
            db.execute(QStringLiteral("CREATE SCHEMA ") + name);
            const QString parameters = serverContext().sConnectionString.server +
                                       QStringLiteral(" options='-csearch_path=%1'").arg(name);
            schema::Create(*Database::open(ConnectionString::onServer(parameters, QString())), true);
            installconfig::WriteServer(folder.path(), parameters, QString());
        } else {
            schema::CreateDatabaseFile(QDir(folder.path()).filePath(QStringLiteral("qrl.mdb")),
                                       BenchEnv::password(), true);
            installconfig::WritePassword(folder.path(), BenchEnv::password());
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < sellers; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(program, {folder.path(), QString::number(9001 + i), QString::number(2000 / sellers),
                               QStringLiteral("20")});
            processes.push_back(std::move(p));
        }
        int stored = 0;
        for (auto& p : processes) {
            if (!p->waitForFinished(600000) || p->exitCode() != 0) {
                state.SkipWithError("a seller failed");
                return;
            }
            stored += QString::fromUtf8(p->readAllStandardOutput()).count(QLatin1String("stored "));
        }
        state.counters["checkouts_per_s"] = 2000.0 / (clock.elapsed() / 1000.0);
        state.counters["stored"] = stored;
    }
}
BENCHMARK(BM_Engine_Sellers)
    ->ArgNames({"server", "sellers"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
