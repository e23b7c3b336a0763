#include "StoredSale.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Password, ReadExactlyAsWrittenAndNoSpaceAtEitherEnd)
{
    QTemporaryDir dir;
    for (const QString& pw : {QStringLiteral("a b"), QStringLiteral("pw=1=2"), QStringLiteral("密碼 123"),
                              QStringLiteral("x#;y")}) {
        installconfig::WritePassword(dir.path(), pw);
        EXPECT_EQ(installconfig::ReadPassword(dir.path()), pw);
    }
    for (const QString& pw : {QStringLiteral(" 5283705926"), QStringLiteral("5283705926 "),
                              QStringLiteral("\t5283705926"), QStringLiteral("52837\n05926")}) {
        EXPECT_FALSE(installconfig::PasswordProblem(pw).isEmpty()) << pw.toStdString();
        EXPECT_THROW(installconfig::WritePassword(dir.path(), pw), QrlError) << pw.toStdString();
    }
}

// init-db keys the file with the password it is given: one with a space at either end, or one short
// enough to be found by trying every password of its length, is refused before anything is made,
// whichever way it comes; a good one opens the made file from qrl.conf.
TEST(Password, InitDbRefusesSpacesAtEitherEndAndShortPasswords)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray file; // the password file's bytes; empty: the environment variable instead
        QString variable;
        QString refusal; // a word of the refusal; empty: accepted
    };
    const Case cases[] = {
        {"leading space in the variable", {}, QStringLiteral(" office-5283705926"), QStringLiteral("空白")},
        {"trailing space in the file", "office-5283705926 \n", {}, QStringLiteral("空白")},
        {"tab in the file", "\toffice-5283705926\n", {}, QStringLiteral("空白")},
        {"one digit", {}, QStringLiteral("1"), QStringLiteral("至少要 12 個字元")},
        {"one letter in the file", "a\n", {}, QStringLiteral("只有 1 個字元")},
        {"the old files' ten digits", {}, QStringLiteral("5283705926"), QStringLiteral("只有 10 個字元")},
        {"eleven characters", {}, QStringLiteral("翠嶺森林火車站售票處1"), QStringLiteral("只有 11 個字元")},
        {"plain in the file, line end", "office-5283705926\r\n", {}, {}},
        {"twelve characters", {}, QStringLiteral("翠嶺森林火車站售票處12"), {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::number(++n));
        QStringList args{QStringLiteral("init-db"), folder};
        if (!c.file.isEmpty()) {
            const QString pwFile = dir.filePath(QStringLiteral("pw%1.txt").arg(n));
            writeFile(pwFile, c.file);
            args << QStringLiteral("--password-file") << pwFile;
        }
        const AdminRun r = runAdmin(args, c.variable.isEmpty() ? QString() : c.variable);
        const QString db = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
        if (!c.refusal.isEmpty()) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.err.contains(c.refusal)) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(db));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString password = installconfig::ReadPassword(folder);
        EXPECT_TRUE(password == QStringLiteral("office-5283705926") || password == c.variable);
        EXPECT_NO_THROW(Database::open(ConnectionString{db, password}));
    }
}

// Every command line the tool cannot use is refused before anything is made: a usage error (2) with the
// command's usage, a folder or file that is not there (1) named as such; help is answered (0).
TEST(AdminArguments, RefusedBeforeAnythingIsMade)
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("office"));
    const QString missing = work.filePath(QStringLiteral("nowhere"));
    const QString nofile = work.filePath(QStringLiteral("no-such-file"));
    struct Case
    {
        const char* name;
        QStringList args;
        int exitCode;
        QString says; // on standard error, or on standard output for help
    };
    const Case cases[] = {
        {"unknown option",
         {QStringLiteral("init-db"), folder, QStringLiteral("--bogus")},
         2,
         QStringLiteral("usage: qrl-admin init-db FOLDER")},
        {"option without its value",
         {QStringLiteral("init-db"), folder, QStringLiteral("--password-file")},
         2,
         QStringLiteral("usage: qrl-admin init-db")},
        {"unreadable password file",
         {QStringLiteral("init-db"), folder, QStringLiteral("--password-file"), nofile},
         1,
         nofile},
        {"no folder", {QStringLiteral("init-db")}, 2, QStringLiteral("missing FOLDER")},
        {"a word too many",
         {QStringLiteral("init-db"), folder, QStringLiteral("extra")},
         2,
         QStringLiteral("unexpected argument extra")},
        {"missing folder to check",
         {QStringLiteral("check"), missing},
         1,
         QStringLiteral("the folder %1 does not exist").arg(missing)},
        {"missing folder to upgrade",
         {QStringLiteral("upgrade"), missing},
         1,
         QStringLiteral("the folder %1 does not exist").arg(missing)},
        {"missing folder and unreadable backup",
         {QStringLiteral("restore"), missing, nofile},
         1,
         QStringLiteral("cannot read BACKUP_FILE %1").arg(nofile)},
        {"unreadable old file",
         {QStringLiteral("import-mdb"), nofile, folder},
         1,
         QStringLiteral("cannot read OLD.mdb %1").arg(nofile)},
        {"required option left out",
         {QStringLiteral("report-daily"), work.path()},
         2,
         QStringLiteral("missing --date")},
        {"--help after a command",
         {QStringLiteral("init-db"), QStringLiteral("--help")},
         0,
         QStringLiteral("usage: qrl-admin init-db FOLDER")},
        {"-h after a command and its folder",
         {QStringLiteral("init-db"), folder, QStringLiteral("-h")},
         0,
         QStringLiteral("usage: qrl-admin init-db FOLDER")},
        {"help on a command",
         {QStringLiteral("help"), QStringLiteral("restore")},
         0,
         QStringLiteral("usage: qrl-admin restore FOLDER BACKUP_FILE")},
        {"unknown command", {QStringLiteral("frobnicate")}, 2, QStringLiteral("unknown command frobnicate")},
        {"nothing at all", {}, 2, QStringLiteral("usage:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun r = runAdmin(c.args, TestEnv::password(), work.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(c.says))
            << r.out.toStdString() << r.err.toStdString();
        // Nor does a toolkit warning reach the console of a tool run from a nightly job.
        EXPECT_FALSE(r.err.contains(QStringLiteral("QStandardPaths"))) << r.err.toStdString();
        EXPECT_TRUE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(work.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .join(QLatin1Char(' '))
                   .toStdString();
    }
}

TEST(AdminArguments, VersionIsTheProjectVersion)
{
    for (const QString& word : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const AdminRun r = runAdmin({word});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("qrl-admin " QRL_VERSION_STRING));
    }
}

// qrl-admin's runs go to the support log: the command and its outcome, a refusal with its reason, never
// the password; a full log file is moved aside first; under the journal the lines go to its stream.
TEST(AdminLog, CommandsAndRefusalsAreLoggedWithoutThePassword)
{
    TestEnv env;
    QTemporaryDir state;
    const QString log = QDir(state.path()).filePath(QStringLiteral("qrl/qrl.log"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).absolutePath()));
    writeFile(log, QByteArray(1024 * 1024 + 10, 'x'));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    e.insert(QStringLiteral("QRL_DB_PASSWORD"), TestEnv::password());
    e.remove(QStringLiteral("JOURNAL_STREAM"));
    p.setProcessEnvironment(e);
    p.start(adminProgram(), {QStringLiteral("verify"), env.folder(), QStringLiteral("not-a-code")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("qrl.admin info: qrl-admin verify ") + env.folder()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("qrl.admin warning: verify: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("verify ended with status 1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(TestEnv::password())) << text.toStdString();
    EXPECT_EQ(QFileInfo(log + QStringLiteral(".1")).size(), 1024 * 1024 + 10)
        << "the full file was moved aside";
    EXPECT_EQ(QFile(log).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // Under systemd the journal's stream is standard error, named by its device and inode.
    QFile::remove(log);
    QProcess journal;
    journal.setProcessEnvironment(e);
    journal.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$0\" check \"$1\""),
         adminProgram(), env.folder()});
    ASSERT_TRUE(journal.waitForFinished(60000));
    const QString err = QString::fromUtf8(journal.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("<6>qrl.admin: qrl-admin check ") + env.folder()))
        << err.toStdString();
    EXPECT_FALSE(err.contains(TestEnv::password())) << err.toStdString();
    EXPECT_FALSE(QFile::exists(log));
}

void damage(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2 + 100);
    f.write(QByteArray(64, '\x5a'));
}

qlonglong sales(const QString& file)
{
    auto db = Database::open(ConnectionString{file, TestEnv::password()}, Database::OpenMode::ReadOnly);
    return db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toLongLong();
}

// On either engine: a whole installation's rows are counted, a missing table is named.
TEST(AdminCheck, CountsTheRowsOfAWholeDatabaseAndNamesAMissingTable)
{
    TestEnv env;
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 2;
    storeSale(env.db(), sale);
    AdminRun r = runAdmin({QStringLiteral("check"), env.folder()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("check ") + env.shownLocation())) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("integrity: ok"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("O_售票紀錄: 1 rows"))) << r.out.toStdString();
    // Every table the program keeps is counted, the younger records too.
    for (const char* table : {"B_列車時刻表", "O_補印紀錄", "O_日結紀錄", "O_每日售票統計"}) {
        EXPECT_TRUE(r.out.contains(QStringLiteral("  %1: ").arg(QString::fromUtf8(table))))
            << table << "\n"
            << r.out.toStdString();
    }

    env.db().execute(QStringLiteral(R"(DROP TABLE "M_系統版本")"));
    r = runAdmin({QStringLiteral("check"), env.folder()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("missing tables: M_系統版本"))) << r.out.toStdString();
}

// On either engine: the sale days' kept totals are checked against the sales; a day that differs is named,
// and --recount counts every day anew from the sales.
TEST(AdminCheck, NamesASaleDayWhoseKeptTotalsDifferAndRecountsThem)
{
    TestEnv env;
    // Counted as the checkout would have.
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.soldAt = QDateTime(QDate(2026, 12, 19), QTime(9, 30));
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 2;
    sale.price = 196;
    storeSale(env.db(), sale);
    AdminRun r = runAdmin({QStringLiteral("check"), env.folder()});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("sale days' totals: ok"))) << r.out.toStdString();

    env.db().execute(QStringLiteral(R"(UPDATE "O_每日售票統計" SET "發售金額" = "發售金額" + 1)"));
    r = runAdmin({QStringLiteral("check"), env.folder()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("2026-12-19"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--recount"))) << r.out.toStdString();

    r = runAdmin({QStringLiteral("check"), env.folder(), QStringLiteral("--recount")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(schema::SalesDaysDisagreement(env.db()), QStringList());
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT "發售金額" FROM "O_每日售票統計")")).toInt(), 196);
}

// Whatever was lost, check names the file after its header, in one line of the same words.
TEST(AdminCheck, TellsADamagedFileFromAWholeOne)
{
    TestEnv env;
    env.ctx().dbMain.reset();
    AdminRun r = runAdmin({QStringLiteral("check"), env.folder()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile whole(env.databasePath());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    const auto overwrite = [&](qint64 at) {
        return [&, at] {
            QFile f(env.databasePath());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(at);
            f.write(QByteArray(64, '\x5a'));
        };
    };
    struct Case
    {
        const char* name;
        std::function<void()> harm;
    };
    const Case cases[] = {
        {"a page in the middle", [&] { damage(env.databasePath()); }},
        {"the schema's page", overwrite(4096 + 100)},
        {"a page near the start", overwrite(3 * 4096 + 100)},
        {"the end cut off", [&] { QFile::resize(env.databasePath(), bytes.size() / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(env.databasePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        c.harm();
        r = runAdmin({QStringLiteral("check"), env.folder()});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("check ") + env.databasePath())) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("integrity: ok"))) << r.out.toStdString();
        const QStringList lines =
            r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("check: "));
        EXPECT_EQ(lines, QStringList(QStringLiteral("check: 資料庫檔案已損壞：") + env.databasePath()))
            << r.err.toStdString();
    }
}

// An office's database from before the day totals were kept, or from while triggers kept them:
// qrl-admin upgrade makes them in this version's form, counted from the sales the database holds, and
// check agrees.
TEST(AdminUpgrade, FillsTheKeptDayTotalsOfAnOldDatabase)
{
    for (const EarlierDayTotals form : {EarlierDayTotals::None, EarlierDayTotals::KeptByTrigger}) {
        SCOPED_TRACE(form == EarlierDayTotals::None ? "no totals" : "totals kept by a trigger");
        TestEnv env;
        makeEarlierDayTotals(env.db(), form);
        for (const auto& [ticket, price] : {std::pair{"A0000001", 120}, std::pair{"A0000002", 80}}) {
            // Whatever kept the earlier totals keeps these.
            StoredSale sale = bareSale(QString::fromLatin1(ticket));
            sale.soldAt = QStringLiteral("2026-12-18 09:00:00");
            sale.rideDate = QStringLiteral("2026-12-20");
            sale.line = 1;
            sale.train = 5;
            sale.carriageClass = 2;
            sale.price = price;
            sale.keepDayTotals = false;
            storeSale(env.db(), sale);
        }
        env.ctx().dbMain.reset();
        AdminRun r = runAdmin({QStringLiteral("upgrade"), env.folder()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("O_每日售票統計"))) << r.out.toStdString();
        auto db = Database::open(env.ctx().sConnectionString);
        EXPECT_EQ(keptDayTotals(*db), QStringList{QStringLiteral("2026-12-18|2|200|0|0")});
        EXPECT_EQ(salesTriggerCount(*db), 0);
        db.reset();
        r = runAdmin({QStringLiteral("check"), env.folder()});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("sale days' totals: ok"))) << r.out.toStdString();
    }
}

// The backup must open with the password and check whole; the damaged file is kept aside, and the
// restored database is the backup's.
TEST(AdminRestore, PutsACheckedBackupInPlaceAndKeepsTheDamagedFileAside)
{
    TestEnv env;
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 2;
    storeSale(env.db(), sale);
    env.ctx().dbMain.reset();
    const QString good = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    ASSERT_TRUE(QFile::copy(env.databasePath(), good));
    const QString bad = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-04-qrl.bak"));
    ASSERT_TRUE(QFile::copy(env.databasePath(), bad));
    damage(bad);
    damage(env.databasePath());
    QFile f(env.databasePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = f.readAll();
    f.close();

    for (const QString& refused : {bad, QDir(env.folder()).filePath(QStringLiteral("none.bak"))}) {
        const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), refused});
        EXPECT_NE(r.exitCode, 0) << refused.toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), damaged) << "a refused restore changes nothing";
        f.close();
    }
    const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), good});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sales(env.databasePath()), 1);
    const QStringList aside =
        QDir(env.folder()).entryList({QStringLiteral("qrl.mdb.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << r.out.toStdString();
    QFile kept(QDir(env.folder()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(runAdmin({QStringLiteral("check"), env.folder()}).exitCode, 0);
}

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A command that writes checks the file as the program's start does, first: a damaged file is
// neither written into nor called up to date, and stays as it was.
TEST(AdminWriters, RefuseADamagedFileAndLeaveItAsItWas)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "a damaged file";
    }
    TestEnv env;
    const QString exported = env.folder() + QStringLiteral("/T01.xml");
    env.ctx().dbMain.reset();
    ASSERT_EQ(
        runAdmin({QStringLiteral("format-export"), env.folder(), QStringLiteral("T01"), exported}).exitCode,
        0);
    QTemporaryDir source;
    ASSERT_EQ(
        runAdmin({QStringLiteral("init-db"), source.path(), QStringLiteral("--demo")}, TestEnv::password())
            .exitCode,
        0);
    // Three bytes flipped in page 6: the engine's check finds it, a look at the tables does not.
    {
        QFile f(env.databasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(5 * 4096 + 700);
        f.write(QByteArray("\x01\x02\x03", 3));
    }
    ASSERT_NE(runAdmin({QStringLiteral("check"), env.folder()}).exitCode, 0);
    const QByteArray damaged = bytesOf(env.databasePath());
    const QList<QStringList> writers = {
        {QStringLiteral("upgrade"), env.folder()},
        {QStringLiteral("format-import"), env.folder(), exported},
        {QStringLiteral("copy-db"), source.path(), env.folder()},
        {QStringLiteral("check"), env.folder(), QStringLiteral("--recount")},
    };
    for (const QStringList& args : writers) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const AdminRun r = runAdmin(args);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("up to date"))) << r.out.toStdString();
        EXPECT_EQ(bytesOf(env.databasePath()), damaged) << "the damaged file was changed";
    }
}

// Another admin command at work on the installation holds it too: a command that replaces the
// database names it and waits for nothing.
TEST(AdminRestore, RefusesWhileAnotherCommandHoldsTheInstallation)
{
    TestEnv env;
    env.ctx().dbMain.reset();
    const QString good = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    ASSERT_TRUE(QFile::copy(env.databasePath(), good));
    {
        QList<InstallationHold::Holder> heldBy;
        const auto other = InstallationHold::take(env.folder(), InstallationHold::Mode::Shared,
                                                  QStringLiteral("qrl-admin check"), &heldBy);
        ASSERT_NE(other, nullptr);
        const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), good});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("qrl-admin check (pid %1").arg(QCoreApplication::applicationPid())))
            << r.err.toStdString();
    }
    const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), good});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// An installation an earlier version made, on either engine: upgrade adds what it lacks all at once, or
// nothing when it meets what it cannot change, and a second run finds nothing to do.
TEST(AdminUpgrade, AddsWhatAnEarlierVersionLackedAllOrNothing)
{
    TestEnv env;
    Database& db = env.db();
    db.execute(QStringLiteral(R"(DROP VIEW "V_車票檢視表")"));
    db.execute(QStringLiteral(R"(DROP TABLE "O_補印紀錄")"));
    db.execute(QStringLiteral(R"(DROP INDEX "ix_售票_車次")"));
    if (db.engine() == Engine::Server) {
        // Before the tables kept the order of their rows.
        db.execute(QStringLiteral(R"(ALTER TABLE "HeadLabelFormat" DROP COLUMN rowid)"));
    }
    // What stands in the way: a table where the upgrade makes the ticket view anew.
    db.execute(QStringLiteral(R"(CREATE TABLE "V_車票檢視表" ("車票編號" TEXT))"));
    const auto upgraded = [&db] {
        return QStringList{
            db.hasTable(QStringLiteral("O_補印紀錄")) ? "reprint log" : "",
            db.indexNames(QStringLiteral("O_售票紀錄")).contains(QStringLiteral("ix_售票_車次"))
                ? "train index"
                : "",
            schema::HasStoredOrder(db, QStringLiteral("HeadLabelFormat")) ? "stored order" : ""}
            .join(QLatin1Char('|'))
            .toStdString();
    };
    const std::string before = upgraded();

    AdminRun r = runAdmin({QStringLiteral("upgrade"), env.folder()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("upgrade:"))) << r.err.toStdString();
    EXPECT_EQ(upgraded(), before) << "a failed upgrade changes nothing";

    db.execute(QStringLiteral(R"(DROP TABLE "V_車票檢視表")"));
    r = runAdmin({QStringLiteral("upgrade"), env.folder()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("O_補印紀錄"))) << r.out.toStdString();
    EXPECT_EQ(upgraded(), "reprint log|train index|stored order");
    EXPECT_EQ(db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "V_車票檢視表")")).toInt(), 0);

    r = runAdmin({QStringLiteral("upgrade"), env.folder()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("is up to date"))) << r.out.toStdString();
}

// A printer's correction is set by the tool into this workstation's settings, where the print engine
// reads it; a length beyond the bounds is refused and changes nothing.
TEST(AdminPrinterCorrection, SetsTheWorkstationsCorrectionOfOnePrinter)
{
    // The test's own settings store, for the tool it starts too.
    TestEnv env;
    AdminRun r =
        runAdmin({QStringLiteral("printer-correction"), QStringLiteral("Label 1"), QStringLiteral("--x"),
                  QStringLiteral("1.5"), QStringLiteral("--y"), QStringLiteral("-0.75")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Settings::printerCorrection(QStringLiteral("Label 1")).x, 1.5);
    EXPECT_EQ(Settings::printerCorrection(QStringLiteral("Label 1")).y, -0.75);
    EXPECT_EQ(Settings::printerCorrection(QStringLiteral("Label 2")).x, 0);
    r = runAdmin({QStringLiteral("printer-correction"), QStringLiteral("Label 1"), QStringLiteral("--y"),
                  QStringLiteral("80")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--y 80 is not a length"))) << r.err.toStdString();
    EXPECT_EQ(Settings::printerCorrection(QStringLiteral("Label 1")).y, -0.75);
}

} // namespace
