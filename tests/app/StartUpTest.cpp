#include "TestEnv.h"
#include "app/modMain.h"
#include "core/Settings.h"
#include "data/InstallConfig.h"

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
    EXPECT_EQ(ctx->sDatabaseName, env.databasePath());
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

TEST(MainCaption, ShowsVersionAndDatabasePath)
{
    EXPECT_EQ(modMain::MainCaption(QStringLiteral("/opt/qrl/qrl.mdb")),
              QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：1.0.7 - 資料庫位置：/opt/qrl/qrl.mdb"));
}

} // namespace
