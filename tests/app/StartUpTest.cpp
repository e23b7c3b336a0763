/*
 * Runs the program's start-up against prepared installation folders and checks what the user is
 * told and what state is left behind. A test usually builds an environment, spoils or configures
 * it, creates a fresh context with a scripted interaction, queues the messages it expects and then
 * calls SystemInitial or StartUp. A refused start must return false, leave the context without a
 * database and give one critical message. Damage deep inside a file is found later by a check that
 * runs beside the program, so some tests follow that second path as well. The last tests cover the
 * folder search, the command line and server installations.
 */
#include "TestEnv.h"
#include "app/frmMain.h"
#include "app/modMain.h"
#include "core/QrlError.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The context owns the interaction and the caller only gets a plain pointer to it, which is valid
// no longer than the context lives. The pointer is taken before the move, because the moved-from
// unique_ptr is null.
std::unique_ptr<AppContext> freshContext(ScriptedInteraction*& ui)
{
    auto owned = std::make_unique<ScriptedInteraction>();
    ui = owned.get();
    return std::make_unique<AppContext>(std::make_unique<FixedClock>(), std::move(owned));
}

TEST(SystemInitial, FirstRunWarnsForStationThenFormatAndBacksUpToTheProgramFolder)
{
    TestEnv env; // an empty settings store
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    // Two answers are queued because the empty store lacks both the station and the format, and
    // each gives its own warning.
    ui->expectMessage().expectMessage();
    modMain::SystemInitial(*ctx, env.folder());
    ASSERT_EQ(ui->prompts().size(), 2u);
    EXPECT_EQ(
        ui->prompts()[0].text,
        QStringLiteral(
            "載入預設值發生錯誤\r\n\r\n「本地車站代碼」尚未設定，請先至【系統系統】中設定「本地車站代碼」"));
    EXPECT_EQ(ui->prompts()[1].text,
              QStringLiteral("載入預設值發生錯誤\r\n\r\n尚未設定車票列印格式，請先至【車票格式設定】設定車票"
                             "格式後，再至【系統設定】指定預設的車票列印格式"));
    for (const auto& p : ui->prompts()) {
        EXPECT_EQ(p.title, QStringLiteral("系統初始化"));
        EXPECT_EQ(p.icon, MsgIcon::Warning);
    }
    EXPECT_EQ(ctx->sDatabaseName, env.shownLocation());
    // With no backup path stored, the program folder is used, with a slash added at its end.
    EXPECT_EQ(ctx->sBackupPath, env.folder() + QLatin1Char('/'));
    EXPECT_TRUE(ctx->sLocalStationID.isEmpty());
    // The warnings do not stop the start: the database is open all the same, and it carries the
    // program's version.
    ASSERT_NE(ctx->dbMain, nullptr);
    EXPECT_EQ(ctx->db().scalar(QStringLiteral(R"(SELECT "系統版本" FROM "M_系統版本")")).toString(),
              QStringLiteral(QRL_VERSION_STRING));
}

TEST(SystemInitial, ReadsTheThreeSettings)
{
    TestEnv env;
    ASSERT_TRUE(
        Settings::save(QStringLiteral("B002"), QStringLiteral("T01"), QStringLiteral("/backup/here")));
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    modMain::SystemInitial(*ctx, env.folder());
    EXPECT_TRUE(ui->prompts().empty());
    EXPECT_EQ(ctx->sLocalStationID, QStringLiteral("B002"));
    EXPECT_EQ(ctx->strLabelID, QStringLiteral("T01"));
    // Stored without a closing slash, "/backup/here" arrives in the context as "/backup/here/".
    EXPECT_EQ(ctx->sBackupPath, QStringLiteral("/backup/here/"));
}

TEST(SystemInitial, AFormatSettingThatNamesNoStoredFormatIsWarnedAbout)
{
    TestEnv env;
    // The station is valid, so the single message expected below belongs to the format alone.
    ASSERT_TRUE(Settings::save(QStringLiteral("A001"), QStringLiteral("ZZ9"), QString()));
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage();
    modMain::SystemInitial(*ctx, env.folder());
    ASSERT_EQ(ui->prompts().size(), 1u);
    EXPECT_EQ(ui->lastPrompt().title, QStringLiteral("系統初始化"));
    EXPECT_EQ(ui->lastPrompt().icon, MsgIcon::Warning);
    EXPECT_EQ(ui->lastPrompt().text,
              QStringLiteral("載入預設值發生錯誤\r\n\r\n預設的車票列印格式「ZZ9」不存在，請先至【車票格式設定】設定"
                             "車票格式後，再至【系統設定】指定預設的車票列印格式"));
    // The unknown code is kept in the context and not cleared, although the user was warned about
    // it.
    EXPECT_EQ(ctx->strLabelID, QStringLiteral("ZZ9"));
}

TEST(StartUp, ADatabaseThatCannotBeOpenedIsToldOnceWithoutThePassword)
{
    struct Case
    {
        const char* name;
        std::function<void(TestEnv&)> spoil;
    };
    const Case cases[] = {
        {"file missing", [](TestEnv& env) { QFile::remove(env.databasePath()); }},
        {"wrong password",
         [](TestEnv& env) { installconfig::WritePassword(env.folder(), QStringLiteral("5283705926")); }},
        {"no password configured",
         [](TestEnv& env) { QFile::remove(installconfig::ConfigPath(env.folder())); }},
        {"damaged file",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // ReadWrite does not truncate, so the first 4096 bytes are overwritten with zeros and
             // the rest of the file keeps its content and length.
             f.write(QByteArray(4096, '\0'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        // The environment's own connection is closed before the file is removed or overwritten
        // beneath it.
        env.ctx().dbMain.reset();
        c.spoil(env);
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        ui->expectMessage();
        EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
        ASSERT_EQ(ui->prompts().size(), 1u);
        EXPECT_EQ(ui->prompts()[0].icon, MsgIcon::Critical);
        // Neither the real password nor the wrong one from the configuration may appear in the
        // message.
        EXPECT_FALSE(ui->prompts()[0].text.contains(TestEnv::password()));
        EXPECT_FALSE(ui->prompts()[0].text.contains(QStringLiteral("5283705926")));
        EXPECT_EQ(ctx->dbMain, nullptr);
    }
}

// The refusal a start-up gives: at once when the file does not open, or from the check of the whole
// file that runs once the program is up. Empty when neither refuses.
QString startUpRefusal(AppContext& ctx, ScriptedInteraction& ui, const QString& folder)
{
    // One answer is queued in advance because it is not yet known which way the refusal comes. If
    // StartUp fails, its message uses that answer; if it succeeds, the answer must still be
    // pending and is dropped before the check is asked.
    ui.expectMessage();
    if (!modMain::StartUp(ctx, folder)) {
        EXPECT_EQ(ctx.dbMain, nullptr);
        return ui.prompts().empty() ? QString() : ui.prompts().back().text;
    }
    // Nothing was told at the start: the refusal comes from the check.
    EXPECT_EQ(ui.pending(), 1u);
    ui.clear();
    return modMain::StartUpCheckRefusal(ctx);
}

void writeAt(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The written range must end before the end of the file, so the bytes are replaced inside it
    // and the length never changes.
    ASSERT_GT(f.size(), offset + bytes.size());
    f.seek(offset);
    f.write(bytes);
}

// A file that is not a whole installation's database never becomes one: it is refused and left as it
// was. Every refusal has one layout: what is wrong, the file, the latest backup, and the command
// that puts it back.
TEST(StartUp, EveryRefusalOfTheFileSaysWhatIsWrongTheFileTheLatestBackupAndHowToRestoreIt)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "a file of the file engine; the server's refusals are told apart by their own tests";
    }
    struct Case
    {
        const char* name;
        std::function<void(TestEnv&)> spoil;
        // Words that the third line of the refusal must contain.
        const char* told;
    };
    const Case cases[] = {
        {"file missing", [](TestEnv& env) { QFile::remove(env.databasePath()); }, "資料庫檔案不存在"},
        {"empty file",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             // Truncating leaves a file that exists but has zero bytes, a different case from a
             // file that is missing.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         },
         "空的"},
        {"wrong password",
         [](TestEnv& env) { installconfig::WritePassword(env.folder(), QStringLiteral("5283705926")); },
         "資料庫密碼不正確"},
        {"first page damaged", [](TestEnv& env) { writeAt(env.databasePath(), 0, QByteArray(4096, '\0')); },
         "損壞"},
        {"cut short",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             // Keeps the first half, so the beginning of the file is intact and only the rest is
             // gone.
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         "損壞"},
        {"three bytes of a page inside flipped",
         [](TestEnv& env) { writeAt(env.databasePath(), 5 * 4096 + 700, QByteArray("\x01\x02\x03", 3)); },
         "損壞"},
        {"a damaged page inside",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             // The QFile here only supplies the size; writeAt opens the file itself. The 64 bytes
             // go just past the middle.
             writeAt(env.databasePath(), f.size() / 2 + 100, QByteArray(64, '\x5a'));
         },
         "損壞"},
        {"no tables of the program",
         [](TestEnv& env) {
             // The replacement opens with the right password and is a sound database, but it holds
             // only a foreign table.
             QFile::remove(env.databasePath());
             auto db = Database::open(ConnectionString{env.databasePath(), TestEnv::password()},
                                      Database::OpenMode::Create);
             db->execute(QStringLiteral("CREATE TABLE notes (x)"));
         },
         "缺少資料表"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        // With station and format stored, no warning about settings can mix with the refusal.
        ASSERT_TRUE(Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString()));
        env.ctx().dbMain.reset();
        const QString backup = env.folder() + QStringLiteral("/備份資料檔-03-qrl.bak");
        // Copied while the file is still whole and before it is spoiled, so the refusal has a
        // backup to name.
        ASSERT_TRUE(QFile::copy(env.databasePath(), backup));
        c.spoil(env);
        // Read after the spoiling: the start must leave the spoiled bytes as they are, so these
        // are what the end state is compared with. A file that cannot be opened gives an empty
        // array.
        const QByteArray before = [&] {
            QFile f(env.databasePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        const QString text = startUpRefusal(*ctx, *ui, env.folder());
        ASSERT_FALSE(text.isEmpty()) << "not refused";
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 7) << text.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("無法開啟資料庫，程式即將結束。"));
        EXPECT_TRUE(lines[2].contains(QString::fromUtf8(c.told))) << text.toStdString();
        EXPECT_EQ(lines[3], QStringLiteral("資料庫檔案：") + env.databasePath());
        EXPECT_TRUE(lines[4].startsWith(QStringLiteral("最近一次的備份：") + backup)) << text.toStdString();
        EXPECT_EQ(lines[6], QStringLiteral("qrl-admin restore %1 %2").arg(env.folder(), backup));
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("（錯誤編號 "))) << text.toStdString();
        EXPECT_FALSE(text.contains(TestEnv::password()));
        // Destroying the context first closes whatever it still had open, so a write made on
        // closing would show in the comparison too.
        ctx.reset();
        QFile f(env.databasePath());
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(f.readAll(), before) << "the file was changed";
        }
    }
}

// The check of the whole file runs beside the program: the main window shows at once, and when the
// check finds damage the clerk reads the start-up refusal and the program ends, without a backup;
// no commit is made into the damaged file meanwhile. A whole file is left to sell.
TEST(StartUp, DamageFoundOnceTheWindowShowsStopsSellingWithTheStartUpRefusal)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "a file of the file engine; the server's refusals are told apart by their own tests";
    }
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        TestEnv env;
        ASSERT_TRUE(Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString()));
        env.ctx().dbMain.reset();
        if (damaged) {
            QFile f(env.databasePath());
            // The middle of the file is damaged, not its start, so StartUp still succeeds and the
            // damage is left for the check to find.
            writeAt(env.databasePath(), f.size() / 2 + 100, QByteArray(64, '\x5a'));
        }
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        ASSERT_TRUE(modMain::StartUp(*ctx, env.folder()));
        ASSERT_NE(ctx->startupCheck, nullptr);
        // -1 means that the program was not ended; the damaged run must change it to 1.
        int ended = -1;
        frmMain main(*ctx);
        // Replaces the ending of the process with a recorder, since really ending it would stop
        // the test run.
        main.setEndProcess([&](int code) { ended = code; });
        main.show();
        const QString write = QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES ('x', 'y'))");
        if (damaged) {
            // Queued before the write, because the refusal may be shown as soon as events are
            // processed.
            ui->expectMessage();
            try {
                // The write must throw, whether or not the check was already finished when it was
                // tried.
                ctx->db().execute(write);
                ADD_FAILURE() << "a commit went into the damaged file";
            } catch (const QrlError& e) {
                EXPECT_EQ(e.kind(), QrlError::Kind::Damaged);
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("資料庫檔案已損壞")))
                    << e.description().toStdString();
            }
        } else {
            // In the whole file the same insert goes through and reports one row.
            EXPECT_EQ(ctx->db().execute(write), 1);
        }
        ctx->startupCheck->verdict();
        // The verdict reaches the window through its event queue.
        for (int i = 0; i < 500 && ended < 0 && ui->prompts().empty(); ++i) {
            // At most 500 rounds with a pause of 10 ms, so about five seconds. The damaged run
            // leaves early once a message or an end is recorded. The whole file gives neither, so
            // it waits the full time, which shows that nothing arrives late.
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        if (damaged) {
            ASSERT_EQ(ui->prompts().size(), 1u);
            // The user reads the same text that StartUpCheckRefusal returns, so the two ways to
            // the refusal cannot drift apart.
            EXPECT_EQ(ui->prompts()[0].text, modMain::StartUpCheckRefusal(*ctx));
            EXPECT_TRUE(ui->prompts()[0].text.contains(QStringLiteral("qrl-admin restore")));
            EXPECT_EQ(ui->prompts()[0].icon, MsgIcon::Critical);
            EXPECT_EQ(ended, 1);
            // Ending on damage must not leave a backup made from the damaged file.
            EXPECT_TRUE(
                QDir(env.folder()).entryList({QStringLiteral("備份資料檔-*")}, QDir::Files).isEmpty());
        } else {
            EXPECT_TRUE(ui->prompts().empty());
            EXPECT_EQ(ended, -1);
        }
    }
}

// The running program holds its installation where the admin tool sees it: a restore names it and
// changes nothing; and while an admin command replaces the database the program does not start.
TEST(StartUp, TheProgramAndTheAdminToolSeeEachOthersHoldOfTheInstallation)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "a file of the file engine; the server's refusals are told apart by their own tests";
    }
    TestEnv env;
    ASSERT_TRUE(Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString()));
    env.ctx().dbMain.reset();
    const QString backup = env.folder() + QStringLiteral("/備份資料檔-03-qrl.bak");
    ASSERT_TRUE(QFile::copy(env.databasePath(), backup));
    {
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        // The context lives to the end of this block, and the program's hold on the folder with
        // it.
        ASSERT_TRUE(modMain::StartUp(*ctx, env.folder()));
        const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), backup});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("qrl (pid %1").arg(QCoreApplication::applicationPid())))
            << r.err.toStdString();
        // A refused restore leaves no side files next to the database.
        EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("qrl.mdb.*")}, QDir::Files).isEmpty());
    }
    QList<InstallationHold::Holder> heldBy;
    // This can succeed only because the block above has ended and released the program's hold. The
    // exclusive hold lasts as long as `admin` does, so it is still in force when StartUp is called
    // below.
    const auto admin = InstallationHold::take(env.folder(), InstallationHold::Mode::Exclusive,
                                              QStringLiteral("qrl-admin restore"), &heldBy);
    ASSERT_NE(admin, nullptr);
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage();
    EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
    ASSERT_EQ(ui->prompts().size(), 1u);
    const QString text = ui->prompts()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("系統管理員正在更換或升級資料庫"))) << text.toStdString();
    // The test takes the hold itself under the admin tool's name, so the process id in the message
    // is the test's own.
    EXPECT_TRUE(
        text.contains(QStringLiteral("qrl-admin restore (pid %1").arg(QCoreApplication::applicationPid())))
        << text.toStdString();
    EXPECT_EQ(ctx->dbMain, nullptr);
}

// A copy killed at the last exit leaves its temporary file; the next start clears it, but never the
// copy a program still running is writing.
TEST(SystemInitial, ClearsWhatAKilledBackupLeftBehind)
{
    TestEnv env;
    const QString base = env.folder() + QStringLiteral("/備份資料檔-05-qrl.bak.tmp");
    // The digits after ".tmp" are the id of the process that wrote the copy. This one is higher
    // than any id Linux hands out, so its writer counts as dead, while `alive` carries the id of
    // this running process.
    const QString dead = base + QStringLiteral("999999999");
    const QString alive = base + QString::number(QCoreApplication::applicationPid());
    // The journal beside a dead copy has to be cleared along with it.
    for (const QString& name : {dead, dead + QStringLiteral("-journal"), alive}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    // The settings store is empty here, so the two warnings about station and format come up as
    // well.
    ui->expectMessage().expectMessage();
    modMain::SystemInitial(*ctx, env.folder());
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(dead + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(alive));
}

// A database of another form than the program's is told before any window opens: an older one with the
// upgrade to run on its folder, a newer one with both forms; after the upgrade the program starts.
TEST(StartUp, ADatabaseOfAnotherFormIsToldBeforeAnyoneSells)
{
    const auto setLevel = [](Database& db, int level) {
        db.executeScript(db.engine() == Engine::File
                             ? QStringLiteral("PRAGMA user_version = %1;").arg(level)
                             : QStringLiteral(R"(COMMENT ON TABLE "M_系統版本" IS %1;)")
                                   .arg(level == 0 ? QStringLiteral("NULL")
                                                   : QStringLiteral("'qrl schema level %1'").arg(level)));
    };
    struct Case
    {
        const char* name;
        int level;
        // Parts of the message that must appear: an older form names the upgrade command, a newer
        // one names both levels and the program's version.
        QStringList says;
    };
    const Case cases[] = {
        {"made before forms were recorded", 0, {QStringLiteral("qrl-admin upgrade ")}},
        {"an older form",
         schema::Level() - 1,
         {QStringLiteral("結構版本為 %1").arg(schema::Level() - 1), QStringLiteral("qrl-admin upgrade ")}},
        {"a newer form",
         schema::Level() + 1,
         {QStringLiteral("結構版本為 %1").arg(schema::Level() + 1),
          QStringLiteral("結構版本 %1").arg(schema::Level()), QStringLiteral(QRL_VERSION_STRING)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        setLevel(env.db(), c.level);
        // Confirms that the level is read back as it was set; otherwise the refusal below could
        // have another cause.
        EXPECT_EQ(schema::LevelOf(env.db()), c.level);
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        ui->expectMessage();
        EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
        ASSERT_EQ(ui->prompts().size(), 1u);
        EXPECT_EQ(ctx->dbMain, nullptr);
        for (const QString& part : c.says) {
            EXPECT_TRUE(ui->prompts().at(0).text.contains(part)) << ui->prompts().at(0).text.toStdString();
        }
        // An older database can be upgraded and then starts. A newer one must be refused by
        // Upgrade too and keep its level.
        if (c.level < schema::Level()) {
            EXPECT_TRUE(ui->prompts().at(0).text.contains(QDir(env.folder()).absolutePath()));
            EXPECT_FALSE(schema::Upgrade(env.db()).isEmpty());
            EXPECT_EQ(schema::LevelOf(env.db()), schema::Level());
            // From here `ui` points to the interaction of the new context, so the prompts read
            // below are those of the second start.
            auto again = freshContext(ui);
            // The second start gets through to the settings, which are empty, hence the two
            // warnings.
            ui->expectMessage().expectMessage();
            EXPECT_TRUE(modMain::StartUp(*again, env.folder())) << ui->prompts().at(0).text.toStdString();
        } else {
            EXPECT_THROW(schema::Upgrade(env.db()), QrlError);
            EXPECT_EQ(schema::LevelOf(env.db()), c.level);
        }
    }
}

// The installation folder is looked for in one order; a folder named on the command line or in the
// environment is the one meant, so a build tree's or the office's folder never stands in for it.
TEST(InstallFolder, LookedForInOrderAndEveryPlaceNamedWhenNoneIsFound)
{
    QTemporaryDir dir;
    // Writing the password creates qrl.conf, which is what makes a folder count as an
    // installation; without it the folder exists but is bare.
    const auto folder = [&dir](const char* name, bool withConfig) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QDir().mkpath(path);
        if (withConfig) {
            installconfig::WritePassword(path, TestEnv::password());
        }
        return path;
    };
    const QString option = folder("option", true);
    const QString env = folder("env", true);
    const QString program = folder("program", true);
    const QString system = folder("system", true);
    const QString bare = folder("bare", false);
    struct Case
    {
        const char* name;
        QString option, env, program, system;
        QString found; // empty: none
        // How many places the search reports. A folder named by option or environment ends the
        // search at 1, even when it holds no configuration. Without a named folder, a bare program
        // folder is followed by the system folder, which makes 2.
        int lookedAt;
    };
    const Case cases[] = {
        {"the command line first", option, env, program, system, option, 1},
        {"the environment next", {}, env, program, system, env, 1},
        {"the program's folder holding qrl.conf", {}, {}, program, system, program, 1},
        {"the office's folder when the program's holds none", {}, {}, bare, system, system, 2},
        {"a named folder without qrl.conf is not replaced", bare, env, program, system, {}, 1},
        {"an environment folder without qrl.conf neither", {}, bare, program, system, {}, 1},
        {"none anywhere", {}, {}, bare, dir.filePath(QStringLiteral("missing")), {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const installconfig::FolderSearch s =
            installconfig::FindInstallFolder(c.option, c.env, c.program, c.system);
        EXPECT_EQ(s.folder, c.found);
        EXPECT_EQ(s.lookedAt.size(), c.lookedAt) << s.lookedAt.join(QLatin1Char(' ')).toStdString();
        // When nothing is found, the text must list the places that were tried, so the user can
        // see where a folder was expected.
        if (c.found.isEmpty()) {
            const QString text = installconfig::NoInstallFolderText(s);
            for (const QString& place : s.lookedAt) {
                EXPECT_TRUE(text.contains(place)) << text.toStdString();
            }
            EXPECT_TRUE(text.contains(QStringLiteral("qrl-admin init-db"))) << text.toStdString();
        }
    }
}

// Both answers come before the toolkit looks for a display; a word the program does not know is refused.
TEST(ProgramArguments, HelpVersionAndUnknownOptions)
{
    // The real program is started as a separate process; the directory that holds it comes from
    // the environment.
    const QString program = QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl"));
    struct Case
    {
        QStringList args;
        int exitCode;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("qrl " QRL_VERSION_STRING "\n")},
        {{QStringLiteral("--help")}, 0, QStringLiteral("--folder <DIR>")},
        {{QStringLiteral("-h")}, 0, QStringLiteral("Usage: qrl")},
        {{QStringLiteral("--bogus")}, 2, QStringLiteral("Unknown option 'bogus'")},
        {{QStringLiteral("--folder")}, 2, QStringLiteral("Missing value after '--folder'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Help and the version must not need a display at all.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (c.exitCode != 0) {
            // Refused arguments are run with the offscreen platform, so these cases do not depend
            // on a display either.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        p.setProcessEnvironment(environment);
        p.start(program, c.args);
        // Covers a program that fails to start as well as one that has not ended after 60 seconds.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        // Answers to a valid request go to standard output and refusals to standard error, so the
        // exit code decides which stream is read.
        const QString said =
            QString::fromLocal8Bit(c.exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    }
}

TEST(MainCaption, ShowsVersionAndDatabasePath)
{
    // The whole caption is compared, so the order of name, version and location is fixed along
    // with the words.
    EXPECT_EQ(modMain::MainCaption(QStringLiteral("/opt/qrl/qrl.mdb")),
              QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：" QRL_VERSION_STRING
                             " - 資料庫位置：/opt/qrl/qrl.mdb"));
}

} // namespace

namespace {

// A server database that holds no installation: refused at start-up, as a file without the program's
// tables is, and left as it was.
TEST(StartUp, AServerDatabaseWithoutTheProgramsTablesIsRefusedAndLeftAlone)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server database; the file's case is the schemaless file";
    }
    TestEnv env;
    const QString parameters = TestEnv::emptyServerSchema();
    auto other = Database::open(ConnectionString::onServer(parameters, QString()));
    // One foreign table makes the database one that is in use but does not belong to the program.
    other->execute(QStringLiteral("CREATE TABLE notes (x integer)"));
    // Points the folder at this other schema, so StartUp opens it in place of the environment's
    // own database.
    installconfig::WriteServer(env.folder(), parameters, QString());
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage();
    EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
    ASSERT_EQ(ui->prompts().size(), 1u);
    EXPECT_EQ(ui->prompts()[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui->prompts()[0].text.contains(QStringLiteral("缺少資料表")))
        << ui->prompts()[0].text.toStdString();
    EXPECT_EQ(ctx->dbMain, nullptr);
    // The foreign table is still there and is the only one: the refused start created none of the
    // program's tables.
    EXPECT_EQ(other->tableNames(), QStringList{QStringLiteral("notes")});
}

// A server installation whose server is not there: one message naming where it tried, never the
// password, and the program does not start.
TEST(StartUp, AnUnreachableServerIsToldWithHostPortAndDatabaseButNotThePassword)
{
    TestEnv env;
    const QString secret = QStringLiteral("s3cret-9931");
    // A host that begins with a slash is taken by the PostgreSQL client library as a socket
    // directory. This one does not exist, so the connection fails at once, without a name lookup
    // or a network timeout.
    installconfig::WriteServer(
        env.folder(), QStringLiteral("host=/nonexistent-qrl-server port=5499 dbname=office user=clerk"),
        secret);
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage();
    EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
    ASSERT_EQ(ui->prompts().size(), 1u);
    const QString text = ui->prompts().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("無法開啟資料庫，程式即將結束。"))) << text.toStdString();
    // Host, port and database must each appear with their Chinese label, so the user can see which
    // setting to correct.
    for (const QString& part : {QStringLiteral("主機 /nonexistent-qrl-server"), QStringLiteral("連接埠 5499"),
                                QStringLiteral("資料庫 office")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    EXPECT_FALSE(text.contains(secret));
    EXPECT_EQ(ui->prompts().front().icon, MsgIcon::Critical);
    EXPECT_EQ(ctx->dbMain, nullptr);
}

} // namespace
