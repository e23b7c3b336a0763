/*
 * Provides a PostgreSQL server for benchmarks and fills it from a database file. benchServer()
 * settles the connection parameters once per program, starting a cluster by script when the
 * environment names no server; a static object stops that cluster at exit. loadServer() creates
 * the schema first, then copies the sales in batches and brings the data derived from them up to
 * date.
 */
#include "BenchServer.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

// The name depends on the program's folder, so programs of one build folder share it while another
// build folder gets its own. It holds only plain characters, which matters because the stop
// command passes it through a shell unquoted.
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

// Writes a value as SQL text: null as NULL, 64-bit integers and doubles bare, the rest quoted with
// inner quotes doubled, so it's becomes 'it''s'. The server converts a quoted literal to its
// column's type.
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
    // The same list names the columns in the SELECT and the INSERT, so the two tables may order
    // them differently.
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
    // Sends the rest after the last full batch: 12000 rows go as 5000, 5000 and 2000. With nothing
    // left, flush does nothing.
    flush();
    // These steps read the stored sales, so they come after the last batch. ANALYZE then gives the
    // query planner statistics on the loaded rows.
    schema::FillSalesDays(to);
    schema::KeepTransactionNumbersAhead(to);
    to.executeScript(QStringLiteral("ANALYZE"));
}

} // namespace

QString benchServer()
{
    static Cluster cluster;
    // With the variable set, started stays false and the destructor leaves that server alone.
    static QString server = qEnvironmentVariable("QRL_BENCH_SERVER");
    if (server.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QRL_PG_DURABLE"), QStringLiteral("1"));
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral(QRL_PG_CLUSTER_SCRIPT), {QStringLiteral("start"), clusterFolder()});
        // A script that can't be started, runs past two minutes or returns an error ends the
        // program. started is still false then, so no stop command is run.
        if (!start.waitForFinished(120000) || start.exitCode() != 0) {
            std::fprintf(stderr, "no server for the benchmark: %s\n",
                         start.readAllStandardError().constData());
            std::exit(1);
        }
        cluster.started = true;
        cluster.folder = clusterFolder();
        // A host that begins with a slash is taken as the folder of a Unix socket.
        server = QStringLiteral("host=%1 dbname=qrl user=postgres").arg(clusterFolder());
    }
    return server;
}

void loadServer(Database& to, Database& from)
{
    schema::Create(to, true);
    loadSales(from, to);
}
