#include "TestEnv.h"
#include "app/modMain.h"
#include "core/Settings.h"
#include "data/Database.h"
#include "data/InstallConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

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
    ui->expectMessage().expectMessage();
    modMain::SystemInitial(*ctx, env.folder());
    ASSERT_EQ(ui->prompts().size(), 2u);
    EXPECT_EQ(ui->prompts()[0].text, QStringLiteral("載入預設值發生錯誤\r\n\r\n「本地車站代碼」尚未設定，請先至【系統系統】中設定「本地車站代碼」"));
    EXPECT_EQ(ui->prompts()[1].text,
              QStringLiteral("載入預設值發生錯誤\r\n\r\n尚未設定車票列印格式，請先至【車票格式設定】設定車票格式後，再至【系統設定】指定預設的車票列印格式"));
    for (const auto& p : ui->prompts()) {
        EXPECT_EQ(p.title, QStringLiteral("系統初始化"));
        EXPECT_EQ(p.icon, MsgIcon::Warning);
    }
    EXPECT_EQ(ctx->sDatabaseName, env.shownLocation());
    EXPECT_EQ(ctx->sBackupPath, env.folder() + QLatin1Char('/'));
    EXPECT_TRUE(ctx->sLocalStationID.isEmpty());
    ASSERT_NE(ctx->dbMain, nullptr);
    EXPECT_EQ(ctx->db().scalar(QStringLiteral(R"(SELECT "系統版本" FROM "M_系統版本")")).toString(), QStringLiteral("1.0.7"));
}

TEST(SystemInitial, ReadsTheThreeSettings)
{
    TestEnv env;
    ASSERT_TRUE(Settings::save(QStringLiteral("B002"), QStringLiteral("T01"), QStringLiteral("/backup/here")));
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    modMain::SystemInitial(*ctx, env.folder());
    EXPECT_TRUE(ui->prompts().empty());
    EXPECT_EQ(ctx->sLocalStationID, QStringLiteral("B002"));
    EXPECT_EQ(ctx->strLabelID, QStringLiteral("T01"));
    EXPECT_EQ(ctx->sBackupPath, QStringLiteral("/backup/here/"));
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
        {"wrong password", [](TestEnv& env) { installconfig::WritePassword(env.folder(), QStringLiteral("5283705926")); }},
        {"no password configured", [](TestEnv& env) { QFile::remove(installconfig::ConfigPath(env.folder())); }},
        {"damaged file", [](TestEnv& env) {
             QFile f(env.databasePath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(4096, '\0'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        env.ctx().dbMain.reset();
        c.spoil(env);
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        ui->expectMessage();
        EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
        ASSERT_EQ(ui->prompts().size(), 1u);
        EXPECT_EQ(ui->prompts()[0].icon, MsgIcon::Critical);
        EXPECT_FALSE(ui->prompts()[0].text.contains(TestEnv::password()));
        EXPECT_FALSE(ui->prompts()[0].text.contains(QStringLiteral("5283705926")));
        EXPECT_EQ(ctx->dbMain, nullptr);
    }
}

// A file that is not a whole installation's database never becomes one: it is refused at start-up,
// left as it was, and a damaged one is told with the last backup and how to restore it.
TEST(StartUp, AnEmptyASchemalessOrADamagedFileIsRefusedAndLeftAlone)
{
    struct Case
    {
        const char* name;
        std::function<void(TestEnv&)> spoil;
        const char* told;
    };
    const Case cases[] = {
        {"empty file",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         },
         "空的"},
        {"no tables of the program",
         [](TestEnv& env) {
             QFile::remove(env.databasePath());
             auto db = Database::open(ConnectionString{env.databasePath(), TestEnv::password()},
                                      Database::OpenMode::Create);
             db->execute(QStringLiteral("CREATE TABLE notes (x)"));
         },
         "缺少資料表"},
        {"a damaged page inside",
         [](TestEnv& env) {
             QFile f(env.databasePath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_GT(f.size(), 40 * 1024);
             f.seek(f.size() / 2 + 100);
             f.write(QByteArray(64, '\x5a'));
         },
         "qrl-admin restore"},
        {"a damaged page, with a backup",
         [](TestEnv& env) {
             ASSERT_TRUE(QFile::copy(env.databasePath(), env.folder() + QStringLiteral("/備份資料檔-03-qrl.bak")));
             QFile f(env.databasePath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(f.size() / 3 + 100);
             f.write(QByteArray(64, '\x5a'));
         },
         "/備份資料檔-03-qrl.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        env.ctx().dbMain.reset();
        c.spoil(env);
        const QByteArray before = [&] {
            QFile f(env.databasePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ScriptedInteraction* ui = nullptr;
        auto ctx = freshContext(ui);
        ui->expectMessage();
        EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
        ASSERT_EQ(ui->prompts().size(), 1u);
        EXPECT_EQ(ui->prompts()[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(ui->prompts()[0].text.startsWith(QStringLiteral("無法開啟資料庫，程式即將結束。")));
        EXPECT_TRUE(ui->prompts()[0].text.contains(QString::fromUtf8(c.told))) << ui->prompts()[0].text.toStdString();
        EXPECT_EQ(ctx->dbMain, nullptr);
        QFile f(env.databasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "the file was changed";
    }
}

// A copy killed at the last exit leaves its temporary file; the next start clears it, but never the
// copy a program still running is writing.
TEST(SystemInitial, ClearsWhatAKilledBackupLeftBehind)
{
    TestEnv env;
    const QString base = env.folder() + QStringLiteral("/備份資料檔-05-qrl.bak.tmp");
    const QString dead = base + QStringLiteral("999999999");
    const QString alive = base + QString::number(QCoreApplication::applicationPid());
    for (const QString& name : {dead, dead + QStringLiteral("-journal"), alive}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage().expectMessage();
    modMain::SystemInitial(*ctx, env.folder());
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(dead + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(alive));
}

TEST(MainCaption, ShowsVersionAndDatabasePath)
{
    EXPECT_EQ(modMain::MainCaption(QStringLiteral("/opt/qrl/qrl.mdb")),
              QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：1.0.7 - 資料庫位置：/opt/qrl/qrl.mdb"));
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
    other->execute(QStringLiteral("CREATE TABLE notes (x integer)"));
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
    EXPECT_EQ(other->tableNames(), QStringList{QStringLiteral("notes")});
}

// A server installation whose server is not there: one message naming where it tried, never the
// password, and the program does not start.
TEST(StartUp, AnUnreachableServerIsToldWithHostPortAndDatabaseButNotThePassword)
{
    TestEnv env;
    const QString secret = QStringLiteral("s3cret-9931");
    installconfig::WriteServer(env.folder(), QStringLiteral("host=/nonexistent-qrl-server port=5499 dbname=office user=clerk"),
                               secret);
    ScriptedInteraction* ui = nullptr;
    auto ctx = freshContext(ui);
    ui->expectMessage();
    EXPECT_FALSE(modMain::StartUp(*ctx, env.folder()));
    ASSERT_EQ(ui->prompts().size(), 1u);
    const QString text = ui->prompts().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("無法開啟資料庫，程式即將結束。"))) << text.toStdString();
    for (const QString& part : {QStringLiteral("主機 /nonexistent-qrl-server"), QStringLiteral("連接埠 5499"),
                                QStringLiteral("資料庫 office")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    EXPECT_FALSE(text.contains(secret));
    EXPECT_EQ(ui->prompts().front().icon, MsgIcon::Critical);
    EXPECT_EQ(ctx->dbMain, nullptr);
}

} // namespace
