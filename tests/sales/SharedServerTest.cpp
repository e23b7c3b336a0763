#include "ServerWindow.h"
#include "TestEnv.h"
#include "data/InstallConfig.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"
#include "sales/modQRL.h"

#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

namespace {

const QString kCount = QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")");

TEST(SharedServer, TwoInstallationsSellFromTheSameTrainWithoutADoubleSale)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "two installation folders share their data only on a server";
    }
    TestEnv env;
    ServerWindow other(env);
    ASSERT_EQ(other.ctx->sConnectionString.engine, Engine::Server);
    const QDate day = env.clock().today().addDays(3);
    const auto offered = [&](AppContext& ctx) {
        QStringList seats;
        for (const QStringList& row : ticketform::FreeSeats(ctx, day, QStringLiteral("211"), {})) {
            seats << row.at(2) + QLatin1Char('/') + row.at(3);
        }
        return seats;
    };
    ASSERT_TRUE(offered(*other.ctx).contains(QStringLiteral("1/1")));

    // The second window composed its list before the first one stored the seat.
    PurchaseList late;
    late.AddTicketRecord(*other.ctx, serverSeat(day, 1, 1));
    PurchaseList first;
    first.AddTicketRecord(env.ctx(), serverSeat(day, 1, 1));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), first));

    EXPECT_FALSE(offered(*other.ctx).contains(QStringLiteral("1/1")));
    EXPECT_TRUE(offered(*other.ctx).contains(QStringLiteral("1/2")));
    other.ui->expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(*other.ctx, late));
    EXPECT_TRUE(other.ui->lastPrompt().text.startsWith(QStringLiteral("重覆劃位，儲存失敗！")));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 1);

    // The next seat sells, under the next ticket number, not the one the first window took.
    PurchaseList next;
    next.AddTicketRecord(*other.ctx, serverSeat(day, 1, 2));
    ASSERT_TRUE(checkout::funSaveTransaction(*other.ctx, next));
    EXPECT_EQ(next.rows().at(0).ticketID, QStringLiteral("A0000002"));
    EXPECT_NE(next.strTransactionID(), first.strTransactionID());
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 2);
}

} // namespace

namespace {

// A window whose save waits on another's lock longer than the wait allows stores nothing and asks the
// clerk to try again; once the other is done, the same list saves.
TEST(SharedServer, ASaveThatWaitsTooLongAsksToTryAgain)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "the server's lock wait";
    }
    TestEnv env;
    ServerWindow other(env);
    // A short wait for the test, given the way an installation would give it.
    ConnectionString impatient = other.ctx->sConnectionString;
    impatient.server.replace(QStringLiteral("options='"), QStringLiteral("options='-clock_timeout=300 "));
    other.ctx->dbMain = Database::open(impatient);
    const QDate day = env.clock().today().addDays(3);
    PurchaseList list;
    list.AddTicketRecord(*other.ctx, serverSeat(day, 2, 2));

    // This window holds the station's series of ticket numbers, as a save of its own would.
    env.db().beginWrite();
    env.db().scalar(env.db().seriesLockSql(),
                    {env.db().scalar(modQRL::sql::TicketPrefix(), {QStringLiteral("A001")})});
    other.ui->expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(*other.ctx, list));
    EXPECT_TRUE(other.ui->lastPrompt().text.contains(QStringLiteral("請稍候再試一次")))
        << other.ui->lastPrompt().text.toStdString();
    env.db().rollback();
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 0);
    EXPECT_TRUE(checkout::funSaveTransaction(*other.ctx, list));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 1);
}

} // namespace

namespace {

// A writer outside the numbering lock (another program) stores the ticket number this save has just
// taken, at the moment the save stamps its rows.
class IntrudingClock : public Clock
{
  public:
    QDateTime now() const override
    {
        if (intruder) {
            Database* db = std::exchange(intruder, nullptr);
            db->execute(
                QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "乘車日期", "車次", "交易編號")
                                         VALUES ('A0000001', '2031-01-01', 5, 'Z0000001'))"));
        }
        return QDateTime(QDate(2026, 12, 18), QTime(9, 0));
    }
    mutable Database* intruder = nullptr;
};

TEST(SharedServer, ANumberStoredMeanwhileByAnotherWriterIsTakenAgainUnseen)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "the file lets no other writer in during a save";
    }
    TestEnv env;
    auto clock = std::make_unique<IntrudingClock>();
    IntrudingClock* intruding = clock.get();
    auto owned = std::make_unique<ScriptedInteraction>();
    ScriptedInteraction* ui = owned.get();
    AppContext ctx(std::move(clock), std::move(owned));
    ctx.sConnectionString = env.ctx().sConnectionString;
    ctx.dbMain = Database::open(ctx.sConnectionString);
    ctx.sLocalStationID = QStringLiteral("A001");

    PurchaseList list;
    list.AddTicketRecord(ctx, serverSeat(env.clock().today().addDays(3), 4, 4));
    ASSERT_EQ(list.rows().at(0).ticketID, QStringLiteral("A0000001"));
    intruding->intruder = &env.db();
    EXPECT_TRUE(checkout::funSaveTransaction(ctx, list));
    EXPECT_EQ(intruding->intruder, nullptr) << "the other writer never came in";
    EXPECT_TRUE(ui->prompts().empty());
    EXPECT_EQ(list.rows().at(0).ticketID, QStringLiteral("A0000002"));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 2);
}

} // namespace

namespace {

// Another window stored the seat (and the list's numbers) first: the refusal names the ticket numbers as
// the clerk's list shows them beside the seat's holder, never the numbers of the attempt that was rolled
// back, which the next save of any window may take for another seat.
TEST(SharedServer, ADoubleSaleNamesTheTicketsOfTheClerksList)
{
    TestEnv env;
    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    const QDate day = env.clock().today().addDays(3);
    PurchaseList late;
    late.AddTicketRecord(*other, serverSeat(day, 1, 1));
    const QString shown = late.rows().at(0).ticketID;
    ASSERT_EQ(shown, QStringLiteral("A0000001"));

    PurchaseList first;
    first.AddTicketRecord(env.ctx(), serverSeat(day, 2, 1));
    first.AddTicketRecord(env.ctx(), serverSeat(day, 1, 1));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), first));
    const QString holder = first.rows().at(1).ticketID;

    otherUi->expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(*other, late));
    const QString text = otherUi->lastPrompt().text;
    EXPECT_TRUE(text.contains(QStringLiteral("車票編號：") + holder + QStringLiteral(" ； ") + shown))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("A0000003"))) << text.toStdString();
    EXPECT_EQ(late.rows().at(0).ticketID, shown);
}

} // namespace
