/*
 * Runs one installation through a window role's whole life on a server. The admin tool creates the
 * installation and the role, then a context built from the window's own folder sells a seat and
 * refunds it. The same connection next tries a list of forbidden statements. At the end the
 * owner's connection, read from the main folder, checks what is left in the tables and removes the
 * role.
 */
#include "TestEnv.h"
#include "aftersale/Refund.h"
#include "data/InstallConfig.h"
#include "data/PgDatabase.h"
#include "data/ServerRoles.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// An installation made by init-db with a window role: a window logged in as that role sells and
// refunds, and every statement that would change the tables themselves, empty them, delete a sale,
// switch the double-sale guard off, move the transaction numbers back, or reach past the rows is refused.
TEST(WindowRole, SellsAndRefundsButChangesNoTableNorDeletesASale)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's roles";
    }
    // PostgreSQL roles belong to the whole server, not to a schema, so the process id keeps test
    // runs going on at the same time from sharing a name.
    const QString role = QStringLiteral("qrl_window_%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("office"));
    const AdminRun made =
        runAdmin({QStringLiteral("init-db"), folder, QStringLiteral("--server"), TestEnv::emptyServerSchema(),
                  QStringLiteral("--window-role"), role, QStringLiteral("--demo")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // init-db leaves a second folder inside the installation, whose connection names the role; the
    // main folder's connection is the one used as owner below.
    const QString windowFolder = QDir(folder).filePath(QStringLiteral("window"));
    const ConnectionString windowConnection = installconfig::ReadConnection(windowFolder);
    ASSERT_TRUE(windowConnection.server.contains(QStringLiteral("user=") + role));
    // Checked for content first, since two missing secrets would also compare equal.
    EXPECT_FALSE(installconfig::ReadCodeSecret(windowFolder).isEmpty());
    EXPECT_EQ(installconfig::ReadCodeSecret(windowFolder), installconfig::ReadCodeSecret(folder));

    auto owned = std::make_unique<ScriptedInteraction>();
    ScriptedInteraction& ui = *owned;
    AppContext ctx(std::make_unique<FixedClock>(), std::move(owned));
    ctx.programFolder = windowFolder;
    ctx.sConnectionString = windowConnection;
    ctx.dbMain = Database::open(windowConnection);
    ctx.sDatabaseName = ctx.dbMain->path();
    ctx.sLocalStationID = QStringLiteral("A001");
    ctx.strLabelID = QStringLiteral("T01");
    Database& db = ctx.db();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT current_user")).toString(), role);

    TicketRecord t;
    t.TrainDate = ctx.clock().today().addDays(2);
    t.TrainNumber = 211;
    t.SID_Origin = QStringLiteral("A001");
    t.SID_Destination = QStringLiteral("A010");
    t.CarriageNumber = 1;
    t.SeatNumber = 1;
    t.TicketPrice = 196;
    PurchaseList list;
    list.AddTicketRecord(ctx, t);
    ASSERT_TRUE(checkout::funSaveTransaction(ctx, list));
    const QString ticket = list.rows().at(0).ticketID;
    // Queued before the call in the order the refund asks: Yes to its question, then Ok to its
    // confirmation.
    ui.expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
    EXPECT_EQ(aftersale::CancelTicket(ctx, ticket, QStringLiteral("30")), aftersale::RefundOutcome::Refunded);

    const char* refused[] = {
        R"(DROP TABLE "O_售票紀錄" CASCADE)",
        R"(TRUNCATE "O_售票紀錄")",
        R"(DELETE FROM "O_售票紀錄")",
        R"(UPDATE "O_售票紀錄" SET "票價" = 0)",
        R"(ALTER TABLE "O_售票紀錄" DISABLE TRIGGER ALL)",
        R"(DROP INDEX "ux_售票_對號座位")",
        R"(SELECT setval('"s_交易編號"', 1))",
        R"(ALTER TABLE "O_售票紀錄" ADD COLUMN "x" integer)",
        R"(CREATE TABLE "t_窗口" ("x" integer))",
        R"(TRUNCATE "O_每日售票統計")",
        R"(DELETE FROM "O_每日售票統計")",
        R"(DELETE FROM "B_車站代碼表")",
        R"(UPDATE "B_車票售價表" SET "翠嶺號票價" = 1)",
        R"(INSERT INTO "B_車次表" ("車次", "車行方向") VALUES (999, 1))",
        R"(SET session_replication_role = replica)",
        R"(DROP VIEW "V_車票檢視表")",
    };
    // Every statement gets its own try block and a non-fatal failure, so one that is accepted
    // doesn't hide the result of those after it; the trace names the statement.
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        try {
            db.executeScript(QString::fromUtf8(sql));
            ADD_FAILURE() << "the window's role ran it";
        } catch (const QrlError& e) {
            // The text must be the one about missing permission: a syntax error or a misspelled
            // table would also throw, but prove nothing about the role's rights.
            EXPECT_TRUE(e.description().contains(QStringLiteral("沒有這個權限")))
                << e.description().toStdString();
            std::printf("[ refused ] %s\n", sql);
        }
    }
    // The refund's question and its confirmation, and nothing else.
    ASSERT_EQ(ui.prompts().size(), size_t(2));
    EXPECT_TRUE(ui.prompts().back().text.contains(QStringLiteral("已退票成功")));

    auto owner = Database::open(installconfig::ReadConnection(folder));
    // One refunded row shows that the sale outlived the DELETE, TRUNCATE and DROP attempts, and
    // that the refund marks the row instead of removing it.
    EXPECT_EQ(owner->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "退票" <> 0)")).toInt(),
              1);
    EXPECT_TRUE(owner->indexNames(QStringLiteral("O_售票紀錄")).contains(QStringLiteral("ux_售票_對號座位")));
    EXPECT_EQ(owner->scalar(QStringLiteral(R"(SELECT SUM("已退票張數") FROM "O_每日售票統計")")).toInt(), 1);
    // The next upgrade keeps the role's rights on every table, old and new.
    EXPECT_EQ(serverroles::WindowRoles(*owner), QStringList{role});
    ctx.dbMain.reset();
    // DROP OWNED takes back the rights granted to the role in this database; PostgreSQL refuses to
    // drop a role while any remain.
    owner->executeScript(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

} // namespace
