#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/FileCipher.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/modDB.h"
#include "printing/TicketCode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kNewPassword = QStringLiteral("office-pass-phrase-01");

void addSale(Database& db, const QString& ticket, int seat)
{
    StoredSale sale = bareSale(ticket);
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 1;
    sale.carriage = 1;
    sale.seat = seat;
    sale.price = 196;
    storeSale(db, sale);
}

// An empty installation made as the README says: a file, or on the server run an empty schema of the
// test server.
AdminRun initDb(const QString& folder)
{
    QStringList args{QStringLiteral("init-db"), folder};
    if (TestEnv::onServer()) {
        args << QStringLiteral("--server") << TestEnv::emptyServerSchema();
    }
    return runAdmin(args, kNewPassword);
}

// A code printed at one window checks at every other: whichever way the installation was made, it has
// the office's secret from the start (a server's windows get it with the copy of qrl.conf).
TEST(CodeSecret, EveryNewInstallationHasOne)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made"));
    const AdminRun r = initDb(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(installconfig::ReadCodeSecret(folder).size(), 32);
}

// copy-db moves the sales with their printed codes: the target checks them with the source's secret.
TEST(CodeSecret, CopyDbCarriesTheOfficesSecret)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    const QByteArray secret = installconfig::ReadCodeSecret(env.folder());
    addSale(env.db(), QStringLiteral("A0000001"), 7);
    const QString code = ticketcode::CodeFor(env.db(), secret, QStringLiteral("A0000001"));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy"));
    AdminRun r = initDb(target);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_NE(installconfig::ReadCodeSecret(target), secret);
    const QString password = installconfig::ReadPassword(target);

    r = runAdmin({QStringLiteral("copy-db"), env.folder(), target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Both sides' counts of every table are listed.
    EXPECT_TRUE(r.out.contains(QStringLiteral("O_售票紀錄: 1 rows in ") + env.shownLocation() +
                               QStringLiteral(", 1 rows in ")))
        << r.out.toStdString();
    EXPECT_EQ(installconfig::ReadCodeSecret(target), secret);
    EXPECT_EQ(installconfig::ReadPassword(target), password);
    r = runAdmin({QStringLiteral("verify"), target, code});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
}

// A new secret signs the codes printed from then on; those printed before still check, unless the
// administrator says explicitly that they must not.
TEST(CodeSecret, ANewSecretKeepsThePrintedCodesCheckingUnlessDropped)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    const QByteArray first = installconfig::ReadCodeSecret(env.folder());
    addSale(env.db(), QStringLiteral("A0000001"), 7);
    addSale(env.db(), QStringLiteral("A0000002"), 8);
    const QString printedBefore = ticketcode::CodeFor(env.db(), first, QStringLiteral("A0000001"));
    const auto verify = [&](const QString& code) {
        return runAdmin({QStringLiteral("verify"), env.folder(), code}).exitCode;
    };

    AdminRun r = runAdmin({QStringLiteral("code-secret"), env.folder()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(installconfig::ReadCodeSecret(env.folder()), first);

    r = runAdmin({QStringLiteral("code-secret"), env.folder(), QStringLiteral("--replace")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray second = installconfig::ReadCodeSecret(env.folder());
    EXPECT_NE(second, first);
    const QString printedAfter = ticketcode::CodeFor(env.db(), second, QStringLiteral("A0000002"));
    EXPECT_EQ(verify(printedBefore), 0);
    EXPECT_EQ(verify(printedAfter), 0);
    // A check code is still the ticket's own: the earlier secret does not make another ticket's pass.
    EXPECT_EQ(verify(QStringLiteral("A0000002-") + printedBefore.section(QLatin1Char('-'), 1)), 4);

    r = runAdmin({QStringLiteral("code-secret"), env.folder(), QStringLiteral("--replace"),
                  QStringLiteral("--drop-old")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(verify(printedBefore), 4);
    EXPECT_EQ(verify(printedAfter), 4);
    EXPECT_EQ(installconfig::ReadCheckSecrets(env.folder()).size(), 1);
    // The password and the engine stay as they were.
    EXPECT_EQ(installconfig::ReadConnection(env.folder()).engine, env.ctx().sConnectionString.engine);
    if (!TestEnv::onServer()) {
        EXPECT_EQ(installconfig::ReadPassword(env.folder()), TestEnv::password());
    }
}

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The most open umask there is, for one test.
class OpenUmask
{
  public:
    OpenUmask() : mOld(::umask(0)) {}
    ~OpenUmask() { ::umask(mOld); }
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;

  private:
    mode_t mOld;
};

// The program's context on an installation folder, as start-up makes it.
std::unique_ptr<AppContext> openProgram(const QString& folder, ScriptedInteraction*& ui)
{
    auto owned = std::make_unique<ScriptedInteraction>();
    ui = owned.get();
    auto ctx = std::make_unique<AppContext>(std::make_unique<FixedClock>(), std::move(owned));
    ctx->programFolder = folder;
    ctx->sConnectionString = installconfig::ReadConnection(folder);
    ctx->sDatabaseName = ctx->sConnectionString.databasePath;
    ctx->sBackupPath = folder + QDir::separator();
    ctx->dbMain = Database::open(ctx->sConnectionString);
    return ctx;
}

// Whatever the umask, every file that holds the office's data is its owner's only; in a folder the
// office's group shares (set-group-ID), its group's too. The database, its journals, qrl.conf, the
// weekday backup, a restored file and the one set aside.
TEST(FileAtRest, EveryFileThatHoldsDataIsTheOwnersOnly)
{
    const OpenUmask umask0;
    QTemporaryDir dir;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "group's folder" : "owner's folder");
        const QString folder = dir.filePath(shared ? QStringLiteral("group") : QStringLiteral("own"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), shared ? 02770 : 0700), 0);
        const int mode = shared ? 0660 : 0600;
        const AdminRun made =
            runAdmin({QStringLiteral("init-db"), folder, QStringLiteral("--demo")}, kNewPassword);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QDir d(folder);
        ScriptedInteraction* ui = nullptr;
        {
            auto ctx = openProgram(folder, ui);
            addSale(ctx->db(), QStringLiteral("A0000001"), 7);
            for (const QString& name :
                 {QStringLiteral("qrl.mdb"), QStringLiteral("qrl.mdb-wal"), QStringLiteral("qrl.mdb-shm")}) {
                EXPECT_EQ(modeOf(d.filePath(name)), mode) << name.toStdString();
            }
            // The clerks' program reads the password; only the administrator rewrites it.
            EXPECT_EQ(modeOf(d.filePath(QStringLiteral("qrl.conf"))), shared ? 0640 : 0600);
            ui->expectMessage();
            ASSERT_TRUE(modDB::Backup(*ctx, false)) << ui->lastPrompt().text.toStdString();
        }
        const QString weekday = backup::FileName(folder + QDir::separator(), QDate(2026, 12, 18));
        EXPECT_EQ(modeOf(weekday), mode);
        // An earlier version's file, readable by everyone, is the owner's again once set aside or opened.
        ASSERT_EQ(::chmod(QFile::encodeName(d.filePath(QStringLiteral("qrl.mdb"))).constData(), 0644), 0);
        const AdminRun restored = runAdmin({QStringLiteral("restore"), folder, weekday});
        ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
        EXPECT_EQ(modeOf(d.filePath(QStringLiteral("qrl.mdb"))), mode);
        const QStringList aside = d.entryList({QStringLiteral("qrl.mdb.*")}, QDir::Files);
        ASSERT_FALSE(aside.isEmpty());
        // What goes beyond the folder's permissions is taken away; nothing is added.
        const int restricted = mode & 0644;
        for (const QString& name : aside) {
            EXPECT_EQ(modeOf(d.filePath(name)), restricted) << name.toStdString();
        }
        auto ctx = openProgram(folder, ui);
        addSale(ctx->db(), QStringLiteral("A0000002"), 8);
        for (const QString& name : {QStringLiteral("qrl.mdb"), QStringLiteral("qrl.mdb-wal")}) {
            ASSERT_EQ(::chmod(QFile::encodeName(d.filePath(name)).constData(), 0644), 0)
                << name.toStdString();
        }
        auto again = openProgram(folder, ui);
        for (const QString& name : {QStringLiteral("qrl.mdb"), QStringLiteral("qrl.mdb-wal")}) {
            EXPECT_EQ(modeOf(d.filePath(name)), restricted) << name.toStdString();
        }
    }
}

// A new file names its key derivation (scrypt) and pages in its salt, so every later open, of the file
// or of a copy, derives the key as it was made; a file made before keeps the engine's own derivation.
TEST(FileAtRest, ANewFileIsKeyedByScryptAndSaysSo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new"));
    const AdminRun made = runAdmin({QStringLiteral("init-db"), folder}, kNewPassword);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString file = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    const filecipher::Scheme scheme = filecipher::SchemeOf(filecipher::SaltOfFile(file));
    EXPECT_TRUE(scheme.scrypt);
    EXPECT_GE(scheme.scryptLogN, 15);
    EXPECT_EQ(scheme.pageSize, 4096);
    auto db = Database::open(ConnectionString{file, kNewPassword});
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 4096);
    EXPECT_THROW(Database::open(ConnectionString{file, kNewPassword + QLatin1Char('x')}), QrlError);

    // The engine's own keying of an earlier file: its salt names no scheme, and it opens as before.
    const QString earlier = dir.filePath(QStringLiteral("earlier.mdb"));
    // The connection may open only files that exist: an empty one is a new database to it.
    ASSERT_TRUE(QFile(earlier).open(QIODevice::WriteOnly));
    db->execute(QStringLiteral("ATTACH DATABASE ? AS earlier KEY ?"), {earlier, kNewPassword});
    db->executeScript(
        QStringLiteral("PRAGMA earlier.cipher_page_size = 1024; SELECT sqlcipher_export('earlier'); "
                       "DETACH DATABASE earlier;"));
    EXPECT_FALSE(filecipher::SchemeOf(filecipher::SaltOfFile(earlier)).scrypt);
    auto old = Database::open(ConnectionString{earlier, kNewPassword});
    EXPECT_EQ(old->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 1024);
    EXPECT_EQ(old->tableNames(), db->tableNames());
}

// change-password keys the file anew with the new password and today's key derivation, and qrl.conf
// with it, in one step; a file made before gets the new derivation and keeps its pages. A refused
// password, or a program that has the installation open, changes nothing.
TEST(FileAtRest, ChangePasswordReKeysTheFileAndQrlConfInOneStep)
{
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "a file made before" : "a file of this version");
        TestEnv env;
        installconfig::WriteNewCodeSecret(env.folder());
        const QByteArray secret = installconfig::ReadCodeSecret(env.folder());
        addSale(env.db(), QStringLiteral("A0000001"), 7);
        if (earlier) {
            const QString made = env.databasePath() + QStringLiteral(".earlier");
            ASSERT_TRUE(QFile(made).open(QIODevice::WriteOnly));
            env.db().execute(QStringLiteral("ATTACH DATABASE ? AS earlier KEY ?"),
                             {made, TestEnv::password()});
            env.db().executeScript(QStringLiteral("PRAGMA earlier.cipher_page_size = 1024; SELECT "
                                                  "sqlcipher_export('earlier'); DETACH DATABASE earlier;"));
            env.ctx().dbMain.reset();
            ASSERT_TRUE(QFile::remove(env.databasePath()));
            ASSERT_TRUE(QFile::rename(made, env.databasePath()));
            ASSERT_FALSE(filecipher::SchemeOf(filecipher::SaltOfFile(env.databasePath())).scrypt);
        } else {
            env.ctx().dbMain.reset();
        }
        const int pages = earlier ? 1024 : 4096;
        const QDir d(env.folder());
        const auto salesWith = [&](const QString& password) {
            auto db =
                Database::open(ConnectionString{env.databasePath(), password}, Database::OpenMode::ReadOnly);
            return db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt();
        };

        AdminRun r = runAdmin({QStringLiteral("change-password"), env.folder()}, QStringLiteral("too-short"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("至少要 12 個字元"))) << r.err.toStdString();
        r = runAdmin({QStringLiteral("change-password"), env.folder()});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("new password"))) << r.err.toStdString();
        {
            const auto window = InstallationHold::take(env.folder(), InstallationHold::Mode::Shared,
                                                       QStringLiteral("qrl"), nullptr);
            ASSERT_TRUE(window);
            r = runAdmin({QStringLiteral("change-password"), env.folder()}, kNewPassword);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.err.contains(QStringLiteral("qrl (pid"))) << r.err.toStdString();
        }
        EXPECT_EQ(installconfig::ReadPassword(env.folder()), TestEnv::password());
        EXPECT_EQ(salesWith(TestEnv::password()), 1);

        r = runAdmin({QStringLiteral("change-password"), env.folder()}, kNewPassword);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(installconfig::ReadPassword(env.folder()), kNewPassword);
        EXPECT_EQ(installconfig::ReadCodeSecret(env.folder()), secret);
        const filecipher::Scheme scheme = filecipher::SchemeOf(filecipher::SaltOfFile(env.databasePath()));
        EXPECT_TRUE(scheme.scrypt);
        EXPECT_EQ(scheme.pageSize, pages);
        EXPECT_EQ(salesWith(kNewPassword), 1);
        EXPECT_THROW(salesWith(TestEnv::password()), QrlError);
        auto db = Database::open(installconfig::ReadConnection(env.folder()));
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA page_size")).toInt(), pages);
        EXPECT_EQ(db->integrityProblems(false), QStringList());
        // The old file is gone once the new one opened from the installation.
        EXPECT_EQ(d.entryList({QStringLiteral("qrl.mdb.*")}, QDir::Files), QStringList());
        EXPECT_EQ(modeOf(env.databasePath()), 0600);
    }
}

} // namespace
