#include "TestEnv.h"
#include "data/Schema.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kPromiseMs = 5000;
constexpr qint64 kLoadAllowanceMs = 700;

// A primary and its synchronous standby (tests/support/pg-standby), each on a socket of its own.
class ServerPair
{
  public:
    ServerPair() : mDir(QStringLiteral("/tmp/qrl-failover-%1").arg(QCoreApplication::applicationPid())) {}
    ~ServerPair() { run(QStringLiteral("stop")); }

    // The script's exit status: 0 done, 77 no server on this machine (outside CI).
    int run(const QString& action) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(qEnvironmentVariable("QRL_SOURCE_DIR") + QStringLiteral("/tests/support/pg-standby"),
                {action, mDir});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return p.exitCode();
    }
    QString primary() const { return mDir + QStringLiteral("/a"); }
    QString standby() const { return mDir + QStringLiteral("/b"); }

  private:
    QString mDir;
};

// A window of the office, its qrl.conf naming both servers, connecting to whichever takes writes.
struct Window
{
    explicit Window(const QString& server)
    {
        auto owned = std::make_unique<ScriptedInteraction>();
        ui = owned.get();
        ctx = std::make_unique<AppContext>(std::make_unique<FixedClock>(), std::move(owned));
        ctx->sConnectionString = ConnectionString::onServer(server, QString());
        ctx->dbMain = Database::open(ctx->sConnectionString);
        ctx->sDatabaseName = ctx->dbMain->path();
        ctx->sLocalStationID = QStringLiteral("A001");
        ctx->strLabelID = QStringLiteral("T01");
    }

    ScriptedInteraction* ui = nullptr;
    std::unique_ptr<AppContext> ctx;
};

struct Attempt
{
    bool stored = false;
    qint64 ms = 0;
    QStringList tickets;
};

// The clerk takes the first free seat the window proposes into the list.
PurchaseList compose(Window& w, const QDate& day)
{
    TicketRecord t;
    t.TrainDate = day;
    t.TrainNumber = 211;
    t.SID_Origin = QStringLiteral("A001");
    t.SID_Destination = QStringLiteral("A010");
    t.TicketPrice = 196;
    const QList<QStringList> free = ticketform::FreeSeats(*w.ctx, day, QStringLiteral("211"), {});
    if (!free.isEmpty()) {
        t.CarriageNumber = qint16(free.first().at(2).toInt());
        t.SeatNumber = qint16(free.first().at(3).toInt());
    }
    PurchaseList list;
    list.AddTicketRecord(*w.ctx, t);
    return list;
}

// Pays up: whether the save was reported stored, how long it took, the tickets it names.
Attempt payUp(Window& w, PurchaseList& list, bool told)
{
    if (told) {
        w.ui->expectMessage();
    }
    Attempt a;
    QElapsedTimer timer;
    timer.start();
    a.stored = checkout::funSaveTransaction(*w.ctx, list);
    a.ms = timer.elapsed();
    for (const PurchaseList::Row& row : list.rows()) {
        a.tickets << row.ticketID;
    }
    return a;
}

// The office's server PC dies: its synchronous standby is promoted by the README's step, and the
// windows sell on from it. Every sale a window reported stored is on the promoted server, no seat is
// sold twice, the clerk sees one message while no server takes writes, and a standby that cannot
// confirm a commit gives a bounded wait and its own message, never a hang that holds the other windows.
TEST(Failover, ThePromotedStandbyHoldsEverySaleReportedStoredAndSellsOn)
{
    ServerPair pair;
    const int started = pair.run(QStringLiteral("start"));
    if (started == 77) {
        GTEST_SKIP() << "no PostgreSQL server on this machine";
    }
    ASSERT_EQ(started, 0);
    schema::CreateOnServer(ConnectionString::onServer(
                               QStringLiteral("host=%1 dbname=qrl user=postgres").arg(pair.primary()), {}),
                           true);
    const QString both = QStringLiteral("host=%1,%2 dbname=qrl user=postgres target_session_attrs=read-write")
                             .arg(pair.primary(), pair.standby());
    Window window(both);
    Window other(both);
    const QDate day = window.ctx->clock().today().addDays(1);
    QStringList reported;
    const auto sellSome = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Window& w = i % 2 == 0 ? window : other;
            PurchaseList list = compose(w, day);
            const Attempt a = payUp(w, list, false);
            EXPECT_TRUE(a.stored);
            if (a.stored) {
                reported << a.tickets;
            }
        }
    };
    sellSome(8);

    // The standby is away: a commit it cannot confirm is not told as stored, and does not hold the
    // numbering for the next window's save.
    ASSERT_EQ(pair.run(QStringLiteral("stop-standby")), 0);
    for (Window* w : {&window, &other}) {
        PurchaseList list = compose(*w, day);
        const Attempt a = payUp(*w, list, true);
        std::printf("[ wait ] a commit the standby cannot confirm: %lld ms\n", qlonglong(a.ms));
        EXPECT_FALSE(a.stored);
        EXPECT_LE(a.ms, kPromiseMs + kLoadAllowanceMs);
        EXPECT_TRUE(w->ui->lastPrompt().text.contains(QStringLiteral("備援伺服器")))
            << w->ui->lastPrompt().text.toStdString();
        std::printf(
            "[ unconfirmed ] %s\n",
            qPrintable(
                QString(w->ui->lastPrompt().text).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));
        w->ui->clear();
    }
    ASSERT_EQ(pair.run(QStringLiteral("start-standby")), 0);
    sellSome(8);

    // The primary dies while a clerk has a list open. Until the standby is promoted no server takes
    // writes: paying up gives one message, and once it is promoted the same list pays up.
    PurchaseList open = compose(window, day);
    ASSERT_EQ(pair.run(QStringLiteral("stop-primary")), 0);
    const Attempt during = payUp(window, open, true);
    std::printf("[ wait ] a save with no server taking writes: %lld ms\n", qlonglong(during.ms));
    EXPECT_FALSE(during.stored);
    EXPECT_LE(during.ms, kPromiseMs + kLoadAllowanceMs);
    EXPECT_EQ(window.ui->prompts().size(), 1u);
    std::printf(
        "[ switch ] %s\n",
        qPrintable(
            QString(window.ui->lastPrompt().text).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));
    window.ui->clear();
    ASSERT_EQ(pair.run(QStringLiteral("promote")), 0);
    const Attempt after = payUp(window, open, false);
    EXPECT_TRUE(after.stored);
    if (after.stored) {
        reported << after.tickets;
    }
    sellSome(8);
    EXPECT_TRUE(window.ui->prompts().empty());
    EXPECT_TRUE(other.ui->prompts().empty());

    auto promoted = Database::open(ConnectionString::onServer(
        QStringLiteral("host=%1 dbname=qrl user=postgres").arg(pair.standby()), {}));
    EXPECT_EQ(promoted->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toLongLong(), 0);
    QStringList lost;
    for (const QString& ticket : reported) {
        if (!promoted->scalar(QStringLiteral(R"(SELECT 1 FROM "O_售票紀錄" WHERE "車票編號" = ?)"), {ticket})
                 .isValid()) {
            lost << ticket;
        }
    }
    EXPECT_EQ(reported.size(), 25);
    EXPECT_TRUE(lost.isEmpty()) << lost.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(promoted
                  ->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT 1 FROM "O_售票紀錄"
                    WHERE "車線" = 1 AND "車種" = 1 AND "退票" = 0
                    GROUP BY "乘車日期", "車次", "車廂編號", "座位編號" HAVING COUNT(*) > 1) d)"))
                  .toInt(),
              0);
    std::printf("[ failover ] %lld sales reported stored, %lld lost\n", qlonglong(reported.size()),
                qlonglong(lost.size()));
}

} // namespace
