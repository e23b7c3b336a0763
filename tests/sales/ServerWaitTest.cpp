#include "ServerWindow.h"
#include "TestEnv.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"
#include "data/modDB.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"
#include "sales/modQRL.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace {

// What a window promises the clerk: no action waits on the server longer than this before it says to
// try again. A loaded test machine may add a little of its own to the program's work.
constexpr qint64 kPromiseMs = 5000;
constexpr qint64 kLoadAllowanceMs = 700;

const QString kCount = QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")");

// Runs `hold` on a connection of its own now, and `release` on it after `ms` on a thread of its own.
class Holder
{
  public:
    Holder(const TestEnv& env, const std::function<void(Database&)>& hold, int ms)
        : mDb(Database::open(installconfig::ReadConnection(env.folder())))
    {
        hold(*mDb);
        if (ms >= 0) {
            mThread = std::thread([this, ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                mDb->rollback();
            });
        }
    }
    ~Holder()
    {
        if (mThread.joinable()) {
            mThread.join();
        } else {
            mDb->rollback();
        }
    }

  private:
    std::unique_ptr<Database> mDb;
    std::thread mThread;
};

struct HeldLock
{
    const char* name;
    // The other window's numbering stays taken for this long (-1: to the end), the day's totals row
    // stays locked by a refund (-1: to the end, 0: not at all).
    int numberingMs;
    int dayRowMs;
    // Another window is storing the same seat, not yet committed (-1: to the end, 0: not at all).
    int seatMs = 0;
};

// A save that meets another window's locks (the numbering, the day's totals row a refund is changing,
// the seat another window is storing, one after the other) gives up within the promised wait in all, stores
// nothing and asks to try again.
TEST(ServerWaits, ASaveWaitsAtMostTheWholePromiseWhateverHoldsItsLocks)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "the server's locks";
    }
    TestEnv env;
    const QDate day = env.clock().today().addDays(3);
    PurchaseList sold;
    sold.AddTicketRecord(env.ctx(), serverSeat(day, 1, 1));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), sold));
    const QString soldTicket = sold.rows().at(0).ticketID;

    const HeldLock cases[] = {
        {"the numbering, held throughout", -1, 0},
        {"the day's totals row, held throughout", 0, -1},
        {"the numbering for three seconds, then the day's totals row", 3000, -1},
        {"the seat, held throughout", 0, 0, -1},
    };
    qint16 nextSeat = 2;
    for (const HeldLock& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWindow window(env);
        const qint16 seatNumber = nextSeat++;
        PurchaseList list;
        list.AddTicketRecord(*window.ctx, serverSeat(day, 2, seatNumber));
        std::unique_ptr<Holder> numbering;
        std::unique_ptr<Holder> dayRow;
        std::unique_ptr<Holder> seatHeld;
        if (c.seatMs != 0) {
            seatHeld = std::make_unique<Holder>(
                env,
                [&](Database& db) {
                    db.begin();
                    db.execute(
                        QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "乘車日期", "車線", "車次",
                                                 "車種", "車廂編號", "座位編號", "交易編號")
                                                 VALUES ('B0000001', ?, 1, 211, 1, 2, ?, 'X9999999'))"),
                        {day, seatNumber});
                },
                c.seatMs);
        }
        if (c.dayRowMs != 0) {
            dayRow = std::make_unique<Holder>(
                env,
                [&](Database& db) {
                    // As a refund by a window of the same station changes them.
                    db.begin();
                    db.execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1, "退票金額" = 30
                                                 WHERE "車票編號" = ?)"),
                               {soldTicket});
                    db.executeBatch(
                        schema::AddToSalesDay(db, env.clock().today(), QStringLiteral("A001"),
                                              {-1, -sold.rows().at(0).ticket.TicketPrice, 1, 30}));
                },
                c.dayRowMs);
        }
        if (c.numberingMs != 0) {
            numbering = std::make_unique<Holder>(
                env,
                [](Database& db) {
                    db.beginWrite();
                    modQRL::TakeNumbers(db, QStringLiteral("A001"), 1);
                },
                c.numberingMs);
        }
        const qlonglong before = env.db().scalar(kCount).toLongLong();
        window.ui->expectMessage();
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(checkout::funSaveTransaction(*window.ctx, list));
        const qint64 ms = waited.elapsed();
        std::printf("[ wait ] %s: %lld ms\n", c.name, qlonglong(ms));
        EXPECT_LE(ms, kPromiseMs + kLoadAllowanceMs);
        EXPECT_TRUE(window.ui->lastPrompt().text.contains(QStringLiteral("請稍候再試一次")))
            << window.ui->lastPrompt().text.toStdString();
        numbering.reset();
        dayRow.reset();
        seatHeld.reset();
        EXPECT_EQ(env.db().scalar(kCount).toLongLong(), before);
        // Once the others are done the same list saves.
        EXPECT_TRUE(checkout::funSaveTransaction(*window.ctx, list));
    }
}

struct StoppedAction
{
    const char* name;
    std::function<bool(ServerWindow&, PurchaseList&)> run;
};

// The window's own server process stops answering (stopped, as a server that froze or vanished from
// the network): the action gives up within the promised wait with a message in the clerk's words, and
// once the server answers again the window sells on.
TEST(ServerWaits, AServerThatStopsAnsweringIsGivenUpWithinThePromise)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server process";
    }
    TestEnv env;
    const QDate day = env.clock().today().addDays(3);
    const StoppedAction actions[] = {
        {"a save",
         [&](ServerWindow& w, PurchaseList& list) {
             // Every look-up of the save runs inside it: one refusal, no error report.
             w.ui->expectMessage();
             return !checkout::funSaveTransaction(*w.ctx, list) && w.ui->prompts().size() == 1 &&
                    w.ui->lastPrompt().text.contains(QStringLiteral("請稍候再試一次"));
         }},
        {"the free seats",
         [&](ServerWindow& w, PurchaseList&) {
             try {
                 ticketform::FreeSeats(*w.ctx, day, QStringLiteral("211"), {});
                 return false;
             } catch (const QrlError& e) {
                 return e.description().contains(QStringLiteral("請稍候再試一次")) &&
                        !e.description().contains(QStringLiteral("server"));
             }
         }},
    };
    for (const StoppedAction& a : actions) {
        SCOPED_TRACE(a.name);
        ServerWindow window(env);
        // Warm: the statements are prepared, as in a window that has been selling.
        ticketform::FreeSeats(*window.ctx, day, QStringLiteral("211"), {});
        PurchaseList list;
        list.AddTicketRecord(*window.ctx, serverSeat(day, 3, 1 + qint16(&a - actions)));
        const pid_t pid = pid_t(window.backend());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        // The old program waited as long as the server stayed stopped: it is woken in the end.
        std::promise<void> answered;
        std::thread waker([pid, done = answered.get_future()] {
            done.wait_for(std::chrono::seconds(15));
            ::kill(pid, SIGCONT);
        });
        QElapsedTimer waited;
        waited.start();
        const bool told = a.run(window, list);
        const qint64 ms = waited.elapsed();
        answered.set_value();
        waker.join();
        std::printf("[ wait ] a stopped server process, %s: %lld ms\n", a.name, qlonglong(ms));
        EXPECT_TRUE(told);
        EXPECT_LE(ms, kPromiseMs + kLoadAllowanceMs);
        PurchaseList next;
        next.AddTicketRecord(*window.ctx, serverSeat(day, 4, 1 + qint16(&a - actions)));
        EXPECT_TRUE(checkout::funSaveTransaction(*window.ctx, next));
    }
}

// The server ended the window's session between two actions (a restart): the next read and the next
// save connect again and run without a word to the clerk.
TEST(ServerWaits, AfterTheServerEndedTheSessionTheNextReadAndSaveJustRun)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's session";
    }
    TestEnv env;
    const QDate day = env.clock().today().addDays(3);
    ServerWindow window(env);
    ticketform::FreeSeats(*window.ctx, day, QStringLiteral("211"), {});
    const qlonglong first = window.backend();
    env.db().scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {first});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QList<QStringList> seats = ticketform::FreeSeats(*window.ctx, day, QStringLiteral("211"), {});
    EXPECT_FALSE(seats.isEmpty());
    EXPECT_EQ(modDB::GetStatementValue(
                  *window.ctx,
                  QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"),
                  {QStringLiteral("A010")}),
              QStringLiteral("翠嶺"));
    EXPECT_NE(window.backend(), first);

    env.db().scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {window.backend()});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PurchaseList list;
    list.AddTicketRecord(*window.ctx, serverSeat(day, 5, 1));
    EXPECT_TRUE(checkout::funSaveTransaction(*window.ctx, list));
    EXPECT_TRUE(window.ui->prompts().empty()) << window.ui->lastPrompt().text.toStdString();
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 1);
}

// The server ends the window's session in the middle of a save, before its commit (the moment of sale
// is stamped on the rows): nothing of that attempt is kept, and the save runs again on a new connection
// without a word to the clerk, under numbers of its own.
class EndingClock : public Clock
{
  public:
    QDateTime now() const override
    {
        if (admin && victim > 0) {
            admin->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {std::exchange(victim, 0)});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return QDateTime(QDate(2026, 12, 18), QTime(9, 0));
    }
    Database* admin = nullptr;
    mutable qlonglong victim = 0;
};

TEST(ServerWaits, ASaveWhoseSessionEndsBeforeItsCommitRunsAgain)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's session";
    }
    TestEnv env;
    auto clock = std::make_unique<EndingClock>();
    EndingClock& ending = *clock;
    auto owned = std::make_unique<ScriptedInteraction>();
    ScriptedInteraction& ui = *owned;
    AppContext ctx(std::move(clock), std::move(owned));
    ctx.programFolder = env.folder();
    ctx.sConnectionString = env.ctx().sConnectionString;
    ctx.dbMain = Database::open(ctx.sConnectionString);
    ctx.sLocalStationID = QStringLiteral("A001");
    ctx.strLabelID = QStringLiteral("T01");
    PurchaseList list;
    list.AddTicketRecord(ctx, serverSeat(ctx.clock().today().addDays(3), 1, 7));
    const qlonglong first = ctx.db().scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    ending.admin = &env.db();
    ending.victim = first;
    EXPECT_TRUE(checkout::funSaveTransaction(ctx, list));
    EXPECT_EQ(ending.victim, 0) << "the session was not ended";
    EXPECT_TRUE(ui.prompts().empty()) << ui.lastPrompt().text.toStdString();
    EXPECT_NE(ctx.db().scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(), first);
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 1);
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "車票編號" = ?)"),
                          {list.rows().at(0).ticketID})
                  .toInt(),
              1);
}

} // namespace
