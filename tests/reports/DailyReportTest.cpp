#include "reports/DailyReport.h"
#include "TestEnv.h"
#include "aftersale/Refund.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <gtest/gtest.h>

#include <functional>

using dailyreport::DailyTotals;

namespace {

struct Sale
{
    QString ticket;
    QString soldAt;
    int price = 100;
    bool refunded = false;
    int fee = 0;
    QString transaction = QStringLiteral("X0000001");
    QString origin = QStringLiteral("A001");
    QString destination = QStringLiteral("A005");
    int carriageClass = 2;
    int priceType = 1;
    int tripType = 0;
};

void insert(Database& db, const Sale& s)
{
    db.execute(QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次",
        "起站代碼", "迄站代碼", "車種", "票別", "車程別", "票價", "交易編號", "退票", "退票日期", "退票金額")
        VALUES (?, ?, '2026-12-20', 1, 5, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
               {s.ticket, s.soldAt, s.origin, s.destination, s.carriageClass, s.priceType, s.tripType,
                s.price, s.transaction, s.refunded ? -1 : 0, s.refunded ? QVariant(s.soldAt) : QVariant(),
                s.refunded ? QVariant(s.fee) : QVariant()});
}

const QDate kDay(2026, 12, 18);

TEST(DailyReportTest, CountsFaresAndRefundFees)
{
    TestEnv env;
    insert(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-18 08:10:00"), 100});
    insert(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-18 08:20:00"), 200});
    insert(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-18 08:30:00"), 300, true, 50});

    const DailyTotals t = dailyreport::Totals(env.db(), kDay);
    EXPECT_EQ(t.ticketCount, 2);
    EXPECT_EQ(t.cancelTicketCount, 1);
    EXPECT_EQ(t.totalTicketCount(), 3);
    EXPECT_EQ(t.ticketAmount, 300);
    EXPECT_EQ(t.cancelTicketAmount, 50);
    EXPECT_EQ(t.totalAmount(), 350);

    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    EXPECT_EQ(list.headings,
              (QStringList{QStringLiteral("發售日期"), QStringLiteral("車票編號"), QStringLiteral("乘車日期"),
                           QStringLiteral("車次"), QStringLiteral("起站名稱"), QStringLiteral("迄站名稱"),
                           QStringLiteral("車種名稱"), QStringLiteral("車程名稱"), QStringLiteral("票別"),
                           QStringLiteral("應收金額")}));
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rows[0][0], QStringLiteral("2026/12/18"));
    EXPECT_EQ(list.rows[0][2], QStringLiteral("2026/12/20"));
    EXPECT_EQ(list.rows[0][8], QStringLiteral("全票"));
    EXPECT_EQ(list.rows[0][9], QStringLiteral("100"));
    EXPECT_EQ(list.rows[2][1], QStringLiteral("A0000003"));
    EXPECT_EQ(list.rows[2][8], QStringLiteral("(已退票)"));
    EXPECT_EQ(list.rows[2][9], QStringLiteral("50"));
}

TEST(DailyReportTest, TheDayRunsFromMidnightToMidnight)
{
    TestEnv env;
    insert(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-17 23:59:59"), 1});
    insert(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-18 00:00:00"), 10});
    insert(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-18 23:59:59"), 100});
    insert(env.db(), {QStringLiteral("A0000004"), QStringLiteral("2026-12-19 00:00:00"), 1000});

    const ReportGrid day = dailyreport::TicketList(env.db(), kDay);
    ASSERT_EQ(day.rowCount(), 2);
    EXPECT_EQ(day.rows[0][1], QStringLiteral("A0000002"));
    EXPECT_EQ(day.rows[1][1], QStringLiteral("A0000003"));
    EXPECT_EQ(dailyreport::Totals(env.db(), kDay).ticketAmount, 110);

    // Without a day the report covers every sale.
    EXPECT_EQ(dailyreport::TicketList(env.db(), std::nullopt).rowCount(), 4);
    EXPECT_EQ(dailyreport::Totals(env.db(), std::nullopt).ticketAmount, 1111);
}

TEST(DailyReportTest, OrderedByMomentThenTransaction)
{
    TestEnv env;
    Sale late{QStringLiteral("A0000001"), QStringLiteral("2026-12-18 15:00:00")};
    Sale sameB{QStringLiteral("A0000002"), QStringLiteral("2026-12-18 09:00:00")};
    sameB.transaction = QStringLiteral("X0000009");
    Sale sameA{QStringLiteral("A0000003"), QStringLiteral("2026-12-18 09:00:00")};
    sameA.transaction = QStringLiteral("X0000002");
    for (const Sale& s : {late, sameB, sameA}) {
        insert(env.db(), s);
    }
    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rows[0][1], QStringLiteral("A0000003"));
    EXPECT_EQ(list.rows[1][1], QStringLiteral("A0000002"));
    EXPECT_EQ(list.rows[2][1], QStringLiteral("A0000001"));
}

TEST(DailyReportTest, SalesWithoutAMomentOrTransactionComeFirstOnEveryPage)
{
    TestEnv env;
    const QString day = QStringLiteral("2026-12-18 09:00:00");
    for (const Sale& s : {Sale{QStringLiteral("A0000001"), day}, Sale{QStringLiteral("A0000002"), day},
                          Sale{QStringLiteral("A0000003"), day}, Sale{QStringLiteral("A0000004"), day},
                          Sale{QStringLiteral("A0000005"), QStringLiteral("2026-12-17 10:00:00")}}) {
        insert(env.db(), s);
    }
    env.db().execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "購票日期" = NULL WHERE "車票編號" IN ('A0000001', 'A0000004'))"));
    env.db().execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "交易編號" = NULL WHERE "車票編號" IN ('A0000002', 'A0000004'))"));
    const QStringList order{QStringLiteral("A0000004"), QStringLiteral("A0000001"),
                            QStringLiteral("A0000005"), QStringLiteral("A0000002"),
                            QStringLiteral("A0000003")};

    QStringList whole;
    for (const QStringList& row : dailyreport::TicketList(env.db(), std::nullopt).rows) {
        whole << row[1];
    }
    EXPECT_EQ(whole, order);

    dailyreport::TicketListPages pages(env.db(), std::nullopt);
    for (int size : {1, 2, 3}) {
        QStringList read;
        QVariantList from;
        for (int n = 0; n < 10; ++n) {
            const paged::RowPage page =
                pages.read(paged::Direction::Forward, from, from.isEmpty() ? 0 : 1, size);
            for (const QStringList& row : page.rows) {
                read << row[1];
            }
            if (page.rows.size() < size) {
                break;
            }
            from = page.keys.last();
        }
        EXPECT_EQ(read, order) << "pages of " << size;
    }
    // A grid that let its first rows go reads them again upwards, nearest first.
    for (int size : {1, 2, 3}) {
        QStringList read;
        QVariantList from;
        for (int n = 0; n < 10; ++n) {
            const paged::RowPage page =
                pages.read(paged::Direction::Backward, from, from.isEmpty() ? 0 : 1, size);
            for (const QStringList& row : page.rows) {
                read.prepend(row[1]);
            }
            if (page.rows.size() < size) {
                break;
            }
            from = page.keys.last();
        }
        EXPECT_EQ(read, order) << "pages of " << size << " read upwards from the end";
    }
    const paged::RowPage skipped = pages.read(paged::Direction::Forward, {}, 3, 5);
    ASSERT_EQ(skipped.rows.size(), 2);
    EXPECT_EQ(skipped.rows[0][1], order[3]);
}

// The figures of one day as the database keeps them, zeros for a day it holds no row of.
DailyTotals keptDay(Database& db, const QDate& day)
{
    DailyTotals kept;
    Query q(
        db,
        QStringLiteral(
            R"(SELECT "已發售張數", "發售金額", "已退票張數", "退票手續費" FROM "O_每日售票統計" WHERE "發售日期" = ?)"),
        {day});
    if (q.next()) {
        kept = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
    }
    return kept;
}

std::string text(const DailyTotals& t)
{
    return QStringLiteral("sold %1 for %2, refunded %3 with fees %4")
        .arg(t.ticketCount)
        .arg(t.ticketAmount)
        .arg(t.cancelTicketCount)
        .arg(t.cancelTicketAmount)
        .toStdString();
}

// Every change of the sales leaves each day's kept totals equal to that day's sales counted anew, and
// the totals of every sale (read from the kept days) equal to every sale counted one by one.
TEST(DailyReportTest, KeptDayTotalsFollowEveryChangeOfTheSales)
{
    TestEnv env;
    Database& db = env.db();
    const QDate days[] = {QDate(2026, 12, 17), kDay, QDate(2026, 12, 19)};
    const auto run = [&db](const char* sql, const QVariantList& params = {}) {
        db.execute(QString::fromUtf8(sql), params);
    };
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"sales on two days, one stored refunded",
         [&] {
             insert(db, {QStringLiteral("A0000001"), QStringLiteral("2026-12-18 09:00:00"), 100});
             insert(db, {QStringLiteral("A0000002"), QStringLiteral("2026-12-18 23:59:59"), 200});
             insert(db, {QStringLiteral("A0000003"), QStringLiteral("2026-12-19 00:00:00"), 300, true, 50});
             insert(db, {QStringLiteral("A0000004"), QStringLiteral("2026-12-17 12:00:00"), 400});
         }},
        {"refunded through the refund window's call",
         [&] {
             env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
             ASSERT_EQ(aftersale::CancelTicket(env.ctx(), QStringLiteral("A0000002"), QStringLiteral("30")),
                       aftersale::RefundOutcome::Refunded);
         }},
        {"a refund undone",
         [&] {
             run(R"(UPDATE "O_售票紀錄" SET "退票" = 0, "退票金額" = NULL WHERE "車票編號" = 'A0000003')");
         }},
        {"a fare and a fee changed",
         [&] {
             run(R"(UPDATE "O_售票紀錄" SET "票價" = 250 WHERE "車票編號" = 'A0000001')");
             run(R"(UPDATE "O_售票紀錄" SET "退票金額" = 40 WHERE "車票編號" = 'A0000002')");
         }},
        {"a sale moved to another day",
         [&] {
             run(R"(UPDATE "O_售票紀錄" SET "購票日期" = '2026-12-19 08:00:00' WHERE "車票編號" = 'A0000001')");
         }},
        {"a change the totals do not count",
         [&] { run(R"(UPDATE "O_售票紀錄" SET "車次" = 6, "交易編號" = 'X0000009')"); }},
        {"no moment, no fare, refunded without a fee",
         [&] {
             run(R"(INSERT INTO "O_售票紀錄" ("車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種", "票別", "車程別")
                    VALUES ('A0000005', '2026-12-20', 1, 5, 'A001', 'A005', 2, 1, 0))");
             run(R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種", "票別", "車程別", "票價", "退票")
                    VALUES ('A0000006', '2026-12-17 13:00:00', '2026-12-20', 1, 5, 'A001', 'A005', 2, 1, 0, 70, -1))");
         }},
        {"a sale stored by a statement with a conflict clause of its own",
         [&] {
             const QString values = QStringLiteral(
                 R"(("車票編號", "購票日期", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種", "票別", "車程別", "票價")
                    VALUES ('A0000007', '2026-12-19 12:00:00', '2026-12-20', 1, 5, 'A001', 'A005', 2, 1, 0, 90))");
             db.execute(db.engine() == Engine::Server
                            ? QStringLiteral(R"(INSERT INTO "O_售票紀錄" )") + values +
                                  QStringLiteral(" ON CONFLICT DO NOTHING")
                            : QStringLiteral(R"(INSERT OR REPLACE INTO "O_售票紀錄" )") + values);
         }},
        {"every sale refunded in one statement",
         [&] { run(R"(UPDATE "O_售票紀錄" SET "退票" = -1, "退票金額" = 10)"); }},
        {"a sale deleted, and the last of its day",
         [&] {
             run(R"(DELETE FROM "O_售票紀錄" WHERE "車票編號" IN ('A0000003', 'A0000004', 'A0000006'))");
         }},
        {"rows of one statement on several days",
         [&] {
             run(R"(UPDATE "O_售票紀錄" SET "退票" = 0, "票價" = "票價" + 1 WHERE "購票日期" IS NOT NULL)");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (const QDate& day : days) {
            EXPECT_EQ(text(keptDay(db, day)), text(dailyreport::Totals(db, day)))
                << day.toString().toStdString();
        }
        QVariantList params;
        DailyTotals counted;
        Query q(db, dailyreport::TotalsSql(std::nullopt, params, false), params);
        ASSERT_TRUE(q.next());
        counted = {q.value(1).toInt(), q.value(0).toInt(), q.value(3).toInt(), q.value(2).toInt()};
        EXPECT_EQ(text(dailyreport::Totals(db, std::nullopt)), text(counted));
        EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList());
    }
    // The check copy-db relies on names a day whose kept totals are wrong.
    run(R"(UPDATE "O_每日售票統計" SET "發售金額" = "發售金額" + 1 WHERE "發售日期" = '2026-12-19')");
    EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList{QStringLiteral("2026-12-19")});
}

TEST(DailyReportTest, DayWithoutSales)
{
    TestEnv env;
    insert(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-17 10:00:00")});
    const DailyTotals t = dailyreport::Totals(env.db(), kDay);
    EXPECT_EQ(t.ticketCount + t.cancelTicketCount + t.ticketAmount + t.cancelTicketAmount, 0);
    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.columnCount(), 10);
}

TEST(DailyReportTest, SaleWithAMissingCodeIsCountedButNotListed)
{
    struct Case
    {
        const char* name;
        void (*spoil)(Sale&);
    };
    const Case cases[] = {
        {"origin", [](Sale& s) { s.origin = QStringLiteral("Z999"); }},
        {"destination", [](Sale& s) { s.destination = QStringLiteral("Z999"); }},
        {"class", [](Sale& s) { s.carriageClass = 7; }},
        {"trip", [](Sale& s) { s.tripType = 7; }},
        {"ticket type", [](Sale& s) { s.priceType = 7; }},
    };
    for (const Case& c : cases) {
        TestEnv env;
        insert(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-18 10:00:00"), 100});
        Sale odd{QStringLiteral("A0000002"), QStringLiteral("2026-12-18 10:05:00"), 40};
        c.spoil(odd);
        insert(env.db(), odd);
        const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
        ASSERT_EQ(list.rowCount(), 1) << c.name;
        EXPECT_EQ(list.rows[0][1], QStringLiteral("A0000001")) << c.name;
        const DailyTotals t = dailyreport::Totals(env.db(), kDay);
        EXPECT_EQ(t.ticketCount, 2) << c.name;
        EXPECT_EQ(t.ticketAmount, 140) << c.name;
    }
}

TEST(DailyReportTest, WorkbookKeepsTicketRowsAndAddsTheTotal)
{
    TestEnv env;
    insert(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-18 08:10:00"), 100});
    insert(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-18 08:30:00"), 300, true, 50});
    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    const auto book =
        dailyreport::Workbook(list, dailyreport::Totals(env.db(), kDay), QStringLiteral("2026/12/18"));
    EXPECT_EQ(book.title, QStringLiteral("每日營收統計"));
    EXPECT_EQ(book.line, QStringLiteral("發售日期：2026/12/18"));
    ASSERT_EQ(book.grid.rowCount(), 3);
    EXPECT_EQ(book.grid.rows[0], list.rows[0]);
    EXPECT_EQ(book.grid.rows[1], list.rows[1]);
    EXPECT_EQ(book.grid.rows[2].first(), QStringLiteral("總計應收金額"));
    EXPECT_EQ(book.grid.rows[2].last(), QStringLiteral("150"));
    EXPECT_EQ(dailyreport::ExportPath(QStringLiteral("/office"), kDay),
              QStringLiteral("/office/reports/每日營收統計-20261218.xlsx"));
}

} // namespace
