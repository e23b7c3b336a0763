/*
 * Builds a separate installation for each test: temporary folders, settings, a database, and an
 * AppContext with a fixed clock and scripted answers. QRL_TEST_SERVER decides the engine; if it is
 * empty the database is a copy of a template file, otherwise a new schema on that server. The free
 * functions help tests to provoke refused writes, run the admin program, read PDFs and grids, and
 * inspect or set back the kept day totals, with separate SQL where the engines differ.
 */
#include "TestEnv.h"

#include "data/InstallConfig.h"
#include "data/Schema.h"

#include "core/QrlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Each keyed create costs a key derivation and the demo load; the template is made once per process.
QString templatePath(TestEnv::Data data)
{
    // Static, so the templates outlive the single test and are removed with their folder at
    // process exit.
    static QTemporaryDir dir;
    const QString path =
        dir.filePath(data == TestEnv::Data::Demo ? QStringLiteral("demo.mdb") : QStringLiteral("empty.mdb"));
    // Demo and empty data have separate files, each created on first use and found here
    // afterwards.
    if (!QFile::exists(path)) {
        schema::CreateDatabaseFile(path, TestEnv::password(), data == TestEnv::Data::Demo);
    }
    return path;
}

QString testServer()
{
    return qEnvironmentVariable("QRL_TEST_SERVER");
}

// A schema of its own on the test server for each fixture, built by the same code as init-db's;
// everything that connects with the returned parameters sees only that schema.
QString freshServerSchema(TestEnv::Data data)
{
    const QString parameters = TestEnv::emptyServerSchema();
    auto db = Database::open(ConnectionString::onServer(parameters, QString()));
    schema::Create(*db, data == TestEnv::Data::Demo);
    return parameters;
}

} // namespace

bool TestEnv::onServer()
{
    return !testServer().isEmpty();
}

QString TestEnv::emptyServerSchema()
{
    // One connection, opened on the first call and kept for the process, creates all the schemas.
    static std::unique_ptr<Database> admin =
        Database::open(ConnectionString::onServer(testServer(), QString()));
    static int count = 0;
    // The process id keeps test programs running side by side apart, and the counter the calls
    // within one: the second call in process 4711 gives t_4711_2.
    const QString name = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
    admin->execute(QStringLiteral("CREATE SCHEMA ") + name);
    // With this search path, table names without a schema resolve to the new schema on each
    // connection made from these parameters.
    return testServer() + QStringLiteral(" options='-csearch_path=%1'").arg(name);
}

bool TestEnv::serverReachable()
{
    try {
        // The connection is closed again at once; only whether it opens matters. A QrlError is
        // printed and becomes false, other exceptions pass through.
        Database::open(ConnectionString::onServer(testServer(), QString()));
        return true;
    } catch (const QrlError& e) {
        std::fprintf(stderr, "test server %s: %s\n", qPrintable(testServer()), qPrintable(e.description()));
        return false;
    }
}

TestEnv::TestEnv(Data data)
{
    mFolder = mDir.path();
    // Kept for the destructor, which puts it back for whatever runs next in this process.
    mOldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", mConfigDir.path().toLocal8Bit());
    // The settings store reads XDG_CONFIG_HOME once per process; each test needs its own store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mConfigDir.path());
    QString db = databasePath();
    ConnectionString cs(db, password());
    if (onServer()) {
        const QString parameters = freshServerSchema(data);
        // The stored server settings and the connection string below use the same parameters, so
        // code that reads the installation folder reaches the same schema.
        installconfig::WriteServer(mFolder, parameters, QString());
        cs = ConnectionString::onServer(parameters, QString());
        db = parameters;
    } else {
        if (!QFile::copy(templatePath(data), db)) {
            throw std::runtime_error("cannot copy the template database");
        }
        // A copy takes over the template's permissions; this sets them to reading and writing by
        // the owner alone.
        QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        installconfig::WritePassword(mFolder, password());
    }

    auto clock = std::make_unique<FixedClock>();
    auto ui = std::make_unique<ScriptedInteraction>();
    // The context takes ownership in the call below, so the plain pointers are taken first. They
    // are valid only as long as mCtx lives.
    mClock = clock.get();
    mUi = ui.get();
    mCtx = std::make_unique<AppContext>(std::move(clock), std::move(ui));
    mCtx->programFolder = mFolder;
    mCtx->sDatabaseName = db;
    mCtx->sConnectionString = cs;
    mCtx->dbMain = Database::open(mCtx->sConnectionString);
    if (onServer()) {
        // As the program shows a server: host, port and database.
        mCtx->sDatabaseName = mCtx->dbMain->path();
    }
    mCtx->sLocalStationID = QStringLiteral("A001");
    mCtx->strLabelID = QStringLiteral("T01");
    mCtx->sBackupPath = mFolder + QDir::separator();
}

TestEnv::~TestEnv()
{
    // The context goes first, so its database is released while the test's folder and settings
    // still exist.
    mCtx.reset();
    // An empty saved value also covers a variable that was not set, so it is removed rather than
    // set to empty.
    if (mOldConfigHome.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", mOldConfigHome);
    }
}

QString TestEnv::databasePath() const
{
    return QDir(mFolder).filePath(QStringLiteral("qrl.mdb"));
}

QString TestEnv::shownLocation()
{
    return onServer() ? db().path() : databasePath();
}

std::unique_ptr<AppContext> TestEnv::openSecondContext(ScriptedInteraction*& ui)
{
    auto owned = std::make_unique<ScriptedInteraction>();
    // The caller gets a plain pointer to the scripted answers; the returned context owns them, so
    // it must not be used after that context is gone.
    ui = owned.get();
    // A clock of its own, starting at the time the first context shows now.
    auto ctx = std::make_unique<AppContext>(std::make_unique<FixedClock>(mClock->now()), std::move(owned));
    ctx->programFolder = mFolder;
    ctx->sDatabaseName = mCtx->sDatabaseName;
    ctx->sConnectionString = mCtx->sConnectionString;
    // A second connection to the same database, so a test can let two programs work on it at once.
    ctx->dbMain = Database::open(ctx->sConnectionString);
    ctx->sLocalStationID = mCtx->sLocalStationID;
    ctx->strLabelID = mCtx->strLabelID;
    ctx->sBackupPath = mCtx->sBackupPath;
    return ctx;
}

void refuseWrites(Database& db, const QString& op, const QString& table, const QString& condition,
                  const QString& message)
{
    QString text = message;
    // Doubled quotes keep the message one SQL literal: can't becomes can''t. The condition is
    // inserted as it stands and must be valid SQL for the engine in use.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The server needs a function and a trigger, SQLite a trigger alone. Both use the fixed name
    // t_refuse, so a second refusal on the same database fails because the name is taken.
    if (db.engine() == Engine::Server) {
        db.executeScript(QStringLiteral(R"(CREATE FUNCTION "t_refuse"() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN IF %1 THEN RAISE EXCEPTION '%2'; END IF; RETURN NEW; END $$;
CREATE TRIGGER "t_refuse" BEFORE %3 ON %4 FOR EACH ROW EXECUTE FUNCTION "t_refuse"();)")
                             .arg(condition, text, op, quoteIdentifier(table)));
    } else {
        db.execute(QStringLiteral(R"(CREATE TRIGGER "t_refuse" BEFORE %1 ON %2 WHEN %3
BEGIN SELECT RAISE(ABORT, '%4'); END)")
                       .arg(op, quoteIdentifier(table), condition, text));
    }
}

QString pdfText(const QString& file, const QStringList& options)
{
    QProcess p;
    // The final "-" makes pdftotext write to its standard output, which is read below.
    p.start(QStringLiteral("pdftotext"), QStringList(options) << file << QStringLiteral("-"));
    // The result is not checked: if the program cannot start the text is empty, and after 30
    // seconds it is whatever has arrived by then.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {
QStringList& missing()
{
    static QStringList list;
    return list;
}
} // namespace

void noteMissing(const char* what)
{
    const QString text = QString::fromUtf8(what);
    // Several tests may lack the same thing; it is listed once, in the order first noted.
    if (!missing().contains(text)) {
        missing() << text;
    }
}

QStringList missingForSkippedTests()
{
    return missing();
}

QString adminProgram()
{
    return QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl-admin"));
}

AdminRun runAdmin(const QStringList& args, const QString& passwordVariable, const QString& workingFolder)
{
    QProcess p;
    if (!workingFolder.isEmpty()) {
        p.setWorkingDirectory(workingFolder);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so a password set in the tester's own environment cannot reach the program
    // unnoticed.
    env.remove(QStringLiteral("QRL_DB_PASSWORD"));
    // Null and empty differ here: a null string leaves the variable unset, an empty one sets it to
    // nothing.
    if (!passwordVariable.isNull()) {
        env.insert(QStringLiteral("QRL_DB_PASSWORD"), passwordVariable);
    }
    p.setProcessEnvironment(env);
    p.start(adminProgram(), args);
    AdminRun r;
    // Also false when the program could not be started. After two minutes it is killed and waited
    // for, and the result keeps its initial values without any output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash has no usable exit code and is given as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList keptDayTotals(Database& db)
{
    QStringList rows;
    // A day's figures are the sum of its stations' rows.
    Query q(db,
            QStringLiteral(
                R"(SELECT "發售日期", SUM("已發售張數"), SUM("發售金額"), SUM("已退票張數"), SUM("退票手續費")
                                  FROM "O_每日售票統計" GROUP BY "發售日期" ORDER BY "發售日期")"));
    while (q.next()) {
        // One line per day, oldest first, with the fields joined by bars: three sold for 300 and
        // one refund with a fee of 20 end in |3|300|1|20.
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

QStringList gridFirstColumn(QTableView* grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        // Reads the text the view would display, in the order of the grid's own model, so sorting
        // or filtering there shows in the result.
        out << grid->model()->index(r, 0).data().toString();
    }
    return out;
}

void makeEarlierDayTotals(Database& db, EarlierDayTotals form)
{
    const bool server = db.engine() == Engine::Server;
    // The present table has to go first because the earlier form uses the same name. On the server
    // the sequence is dropped along with it; the None form ends here.
    db.executeScript(server ? QStringLiteral(R"(DROP TABLE "O_每日售票統計"; DROP SEQUENCE "s_交易編號";)")
                            : QStringLiteral(R"(DROP TABLE "O_每日售票統計";)"));
    if (form == EarlierDayTotals::None) {
        return;
    }
    // The earlier form has one row per day, without stations, and a trigger fills it on each
    // inserted sale. The trigger leaves the two refund columns alone.
    if (server) {
        // The first sale of a day inserts its row, a later one meets the conflict and adds to it:
        // two sales of 100 leave 1 and 100, then 2 and 200.
        db.executeScript(
            QStringLiteral(R"(CREATE TABLE "O_每日售票統計" ("發售日期" date NOT NULL PRIMARY KEY,
    "已發售張數" bigint NOT NULL DEFAULT 0, "發售金額" bigint NOT NULL DEFAULT 0,
    "已退票張數" bigint NOT NULL DEFAULT 0, "退票手續費" bigint NOT NULL DEFAULT 0);
CREATE FUNCTION "f_售票_每日統計"() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO "O_每日售票統計" AS d ("發售日期", "已發售張數", "發售金額")
    VALUES (NEW."購票日期"::date, 1, COALESCE(NEW."票價", 0))
    ON CONFLICT ("發售日期") DO UPDATE SET "已發售張數" = d."已發售張數" + 1,
        "發售金額" = d."發售金額" + EXCLUDED."發售金額";
    RETURN NULL;
END
$$;
CREATE TRIGGER "tr_售票_每日統計" AFTER INSERT ON "O_售票紀錄" FOR EACH ROW EXECUTE FUNCTION "f_售票_每日統計"();)"));
    } else {
        // The same counting in two steps: a row of zeros is added unless the day has one, then the
        // update adds the sale. The day is the first ten characters of the sale's date text.
        db.executeScript(
            QStringLiteral(R"(CREATE TABLE "O_每日售票統計" ("發售日期" DATE_TEXT NOT NULL PRIMARY KEY,
    "已發售張數" INTEGER NOT NULL DEFAULT 0, "發售金額" INTEGER NOT NULL DEFAULT 0,
    "已退票張數" INTEGER NOT NULL DEFAULT 0, "退票手續費" INTEGER NOT NULL DEFAULT 0);
CREATE TRIGGER "tr_售票_每日統計_新增" AFTER INSERT ON "O_售票紀錄"
BEGIN
    INSERT OR IGNORE INTO "O_每日售票統計" ("發售日期") VALUES (substr(NEW."購票日期", 1, 10));
    UPDATE "O_每日售票統計" SET "已發售張數" = "已發售張數" + 1, "發售金額" = "發售金額" + COALESCE(NEW."票價", 0)
    WHERE "發售日期" = substr(NEW."購票日期", 1, 10);
END;)"));
    }
}

int salesTriggerCount(Database& db)
{
    return db
        .scalar(
            db.engine() == Engine::Server
                ? QStringLiteral(
                      R"(SELECT COUNT(*) FROM pg_trigger WHERE tgrelid = '"O_售票紀錄"'::regclass AND NOT tgisinternal)")
                : QStringLiteral(
                      R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'O_售票紀錄')"))
        .toInt();
}
