/*
 * Checks the daily report from its figures to its exported workbook. Sales are either stored
 * straight into a fresh database, which gives full control over moments and codes, or made through
 * the real checkout and refund, which must also keep the per-day totals up to date. The report
 * functions then read them back as totals, as a ticket list, or as pages of that list. Totals and
 * list are checked separately because they follow different rules, for instance for a sale whose
 * code is unknown.
 */
#include "reports/DailyReport.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "aftersale/Refund.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"

#include <gtest/gtest.h>

#include <functional>

using dailyreport::DailyTotals;

namespace {

// The day most tests report on; sales around it are placed relative to this one.
const QDate kDay(2026, 12, 18);

// A refunded ticket leaves the sold figures and counts by its fee alone. Here 100 + 200 gives 300
// for two sold tickets, the refunded 300 is not counted, and its fee of 50 brings the total to
// 350.
TEST(DailyReportTest, CountsFaresAndRefundFees)
{
    TestEnv env;
    storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                         .soldAt = QStringLiteral("2026-12-18 08:10:00"),
                         .price = 100});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000002"),
                         .soldAt = QStringLiteral("2026-12-18 08:20:00"),
                         .price = 200});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000003"),
                         .soldAt = QStringLiteral("2026-12-18 08:30:00"),
                         .price = 300,
                         .refunded = true,
                         .refundedAt = QStringLiteral("2026-12-18 08:30:00"),
                         .fee = 50});

    const DailyTotals t = dailyreport::Totals(env.db(), kDay);
    EXPECT_EQ(t.ticketCount, 2);
    EXPECT_EQ(t.cancelTicketCount, 1);
    EXPECT_EQ(t.totalTicketCount(), 3);
    EXPECT_EQ(t.ticketAmount, 300);
    EXPECT_EQ(t.cancelTicketAmount, 50);
    EXPECT_EQ(t.totalAmount(), 350);

    // The list shows dates with slashes although they are stored with dashes. A refunded ticket
    // stays in it, with the refund mark in place of its ticket type and the fee in place of its
    // price.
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

// The prices are powers of ten, so a sum tells which sales it took in: 110 is the second and
// third, that is midnight itself and the last second of the day, while 1111 is all four.
TEST(DailyReportTest, TheDayRunsFromMidnightToMidnight)
{
    TestEnv env;
    storeSale(
        env.db(),
        {.ticket = QStringLiteral("A0000001"), .soldAt = QStringLiteral("2026-12-17 23:59:59"), .price = 1});
    storeSale(
        env.db(),
        {.ticket = QStringLiteral("A0000002"), .soldAt = QStringLiteral("2026-12-18 00:00:00"), .price = 10});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000003"),
                         .soldAt = QStringLiteral("2026-12-18 23:59:59"),
                         .price = 100});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000004"),
                         .soldAt = QStringLiteral("2026-12-19 00:00:00"),
                         .price = 1000});

    const ReportGrid day = dailyreport::TicketList(env.db(), kDay);
    ASSERT_EQ(day.rowCount(), 2);
    EXPECT_EQ(day.rows[0][1], QStringLiteral("A0000002"));
    EXPECT_EQ(day.rows[1][1], QStringLiteral("A0000003"));
    EXPECT_EQ(dailyreport::Totals(env.db(), kDay).ticketAmount, 110);

    // Without a day the report covers every sale.
    EXPECT_EQ(dailyreport::TicketList(env.db(), std::nullopt).rowCount(), 4);
    EXPECT_EQ(dailyreport::Totals(env.db(), std::nullopt).ticketAmount, 1111);
}

// The tickets are stored in the order 1, 2, 3 and must come back as 3, 2, 1, so neither the order
// of insertion nor the ticket number can pass for the right one. Tickets 2 and 3 share a moment,
// and the lower transaction number decides.
TEST(DailyReportTest, OrderedByMomentThenTransaction)
{
    TestEnv env;
    StoredSale late{.ticket = QStringLiteral("A0000001"), .soldAt = QStringLiteral("2026-12-18 15:00:00")};
    StoredSale sameB{.ticket = QStringLiteral("A0000002"), .soldAt = QStringLiteral("2026-12-18 09:00:00")};
    sameB.transaction = QStringLiteral("X0000009");
    StoredSale sameA{.ticket = QStringLiteral("A0000003"), .soldAt = QStringLiteral("2026-12-18 09:00:00")};
    sameA.transaction = QStringLiteral("X0000002");
    for (const StoredSale& s : {late, sameB, sameA}) {
        storeSale(env.db(), s);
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
    for (const StoredSale& s : {StoredSale{.ticket = QStringLiteral("A0000001"), .soldAt = day},
                                StoredSale{.ticket = QStringLiteral("A0000002"), .soldAt = day},
                                StoredSale{.ticket = QStringLiteral("A0000003"), .soldAt = day},
                                StoredSale{.ticket = QStringLiteral("A0000004"), .soldAt = day},
                                StoredSale{.ticket = QStringLiteral("A0000005"),
                                .soldAt = QStringLiteral("2026-12-17 10:00:00")}}) {
        storeSale(env.db(), s);
    }
    // The gaps are made afterwards in SQL. Tickets 1 and 4 lose their moment, tickets 2 and 4
    // their transaction, so ticket 4 lacks both.
    env.db().execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "購票日期" = NULL WHERE "車票編號" IN ('A0000001', 'A0000004'))"));
    env.db().execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "交易編號" = NULL WHERE "車票編號" IN ('A0000002', 'A0000004'))"));
    // Missing values sort first at both levels: 4 has neither value, 1 has only a transaction, 5
    // is from the day before, and 2 comes before 3 because its transaction is missing.
    const QStringList order{QStringLiteral("A0000004"), QStringLiteral("A0000001"),
                            QStringLiteral("A0000005"), QStringLiteral("A0000002"),
                            QStringLiteral("A0000003")};

    QStringList whole;
    for (const QStringList& row : dailyreport::TicketList(env.db(), std::nullopt).rows) {
        whole << row[1];
    }
    EXPECT_EQ(whole, order);

    // The same pages object serves all sizes and both directions; the place to read from is passed
    // in with each call.
    dailyreport::TicketListPages pages(env.db(), std::nullopt);
    // Different sizes make the pages break at different rows. With size 1 every row, including
    // those with missing values, becomes the point from which the next page goes on.
    for (int size : {1, 2, 3}) {
        QStringList read;
        QVariantList from;
        // The bound ends the test if paging runs in circles; five rows at size 1 need six reads,
        // the last of them empty.
        for (int n = 0; n < 10; ++n) {
            // An empty key starts at the beginning with nothing to skip. Later reads start at the
            // key of the last row seen and skip 1, that row itself, or it would appear twice.
            const paged::RowPage page =
                pages.read(paged::Direction::Forward, from, from.isEmpty() ? 0 : 1, size);
            for (const QStringList& row : page.rows) {
                read << row[1];
            }
            // A page that is not full is the last. Leaving here also keeps the line below from
            // asking an empty page for its last key.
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
            // An empty key now means the end of the list. With size 2 the pages are 3, 2, then 5,
            // 1, then 4.
            const paged::RowPage page =
                pages.read(paged::Direction::Backward, from, from.isEmpty() ? 0 : 1, size);
            for (const QStringList& row : page.rows) {
                // Rows arrive nearest first, so putting each in front rebuilds the normal order.
                read.prepend(row[1]);
            }
            if (page.rows.size() < size) {
                break;
            }
            from = page.keys.last();
        }
        EXPECT_EQ(read, order) << "pages of " << size << " read upwards from the end";
    }
    // Skipping also works without a key: 3 of the 5 rows are passed over, so a page of 5 gets only
    // the remaining 2.
    const paged::RowPage skipped = pages.read(paged::Direction::Forward, {}, 3, 5);
    ASSERT_EQ(skipped.rows.size(), 2);
    EXPECT_EQ(skipped.rows[0][1], order[3]);
}

// The figures of one day as the database keeps them, zeros for a day it holds no row of.
DailyTotals keptDay(Database& db, const QDate& day)
{
    // A day has a row for each station, so the rows are summed. For a day without rows SUM still
    // returns one row, of nulls, which toInt turns into zeros.
    DailyTotals kept;
    Query q(
        db,
        QStringLiteral(
            R"(SELECT SUM("已發售張數"), SUM("發售金額"), SUM("已退票張數"), SUM("退票手續費") FROM "O_每日售票統計" WHERE "發售日期" = ?)"),
        {day});
    if (q.next()) {
        // Filled by position: tickets sold, their amount, tickets refunded, their fees.
        kept = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
    }
    return kept;
}

// Puts all four figures into one string, so that one comparison covers them and a failure shows
// both sides in full.
std::string text(const DailyTotals& t)
{
    return QStringLiteral("sold %1 for %2, refunded %3 with fees %4")
        .arg(t.ticketCount)
        .arg(t.ticketAmount)
        .arg(t.cancelTicketCount)
        .arg(t.cancelTicketAmount)
        .toStdString();
}

// Every checkout and refund leaves each day's kept totals (its stations' rows summed) equal to that
// day's sales counted anew, and the totals of every sale (read from the kept days) equal to every sale
// counted one by one; a save the database refuses leaves them as they were.
TEST(DailyReportTest, KeptDayTotalsFollowEveryCheckoutAndRefund)
{
    TestEnv env;
    Database& db = env.db();
    const QDate days[] = {QDate(2026, 12, 17), kDay, QDate(2026, 12, 19)};
    // Shared by all calls of sell, so that seats do not collide by accident.
    int nextSeat = 0;
    // A checkout of reserved seats at a moment, by a window of a station; the seats of one call are new
    // unless told to take the last one sold again.
    const auto sell = [&](const QDateTime& at, const QString& station, QList<qint32> prices,
                          bool again = false) {
        // The ticket records below carry neither moment nor station; these reach the save through
        // the clock and the context, so both are set first.
        env.clock().setNow(at);
        env.ctx().sLocalStationID = station;
        PurchaseList list;
        for (qint32 price : prices) {
            TicketRecord t;
            t.TrainDate = QDate(2026, 12, 25);
            t.TrainNumber = 5;
            t.SID_Origin = QStringLiteral("A001");
            t.SID_Destination = QStringLiteral("A010");
            // With again set, the counter stays put and every ticket of the call gets the seat
            // sold last.
            const int seat = again ? nextSeat - 1 : nextSeat++;
            // Numbers run through 23 seats to a carriage: 0 is carriage 1 seat 1, 22 is carriage 1
            // seat 23, and 23 is carriage 2 seat 1.
            t.CarriageNumber = qint16(1 + seat / 23);
            t.SeatNumber = qint16(1 + seat % 23);
            t.TicketPrice = price;
            list.AddTicketRecord(env.ctx(), t);
        }
        // The ticket number is read from the list after the save; an empty string stands for a
        // refused checkout.
        return checkout::funSaveTransaction(env.ctx(), list) ? list.rows().constFirst().ticketID : QString();
    };
    const auto refund = [&](const QDateTime& at, const QString& station, const QString& ticket,
                            const char* fee) {
        env.clock().setNow(at);
        env.ctx().sLocalStationID = station;
        // The answers are queued before the call, in the order the refund asks: Yes to the first
        // message, then Ok to the second.
        env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
        return aftersale::CancelTicket(env.ctx(), ticket, QString::fromUtf8(fee));
    };
    // Filled by the first step and refunded by later ones, so the steps depend on their order.
    QString first;
    QString late;
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    // The first step sells 400 on the first day, 100 + 150 + 200 on the second and 300 + 50 + 70
    // on the third, with sales in the last second of one day and the first of the next.
    const Step steps[] = {
        {"sales on three days by windows of two stations",
         [&] {
             first = sell(QDateTime(QDate(2026, 12, 17), QTime(12, 0)), QStringLiteral("A001"), {400});
             ASSERT_FALSE(first.isEmpty());
             ASSERT_FALSE(sell(QDateTime(kDay, QTime(9, 0)), QStringLiteral("A001"), {100, 150}).isEmpty());
             late = sell(QDateTime(kDay, QTime(23, 59, 59)), QStringLiteral("A010"), {200});
             ASSERT_FALSE(late.isEmpty());
             ASSERT_FALSE(
                 sell(QDateTime(QDate(2026, 12, 19), QTime(0, 0)), QStringLiteral("A010"), {300, 50, 70})
                     .isEmpty());
         }},
        {"a sale of the day before refunded the next day, by a window of another station",
         [&] {
             ASSERT_EQ(
                 refund(QDateTime(QDate(2026, 12, 19), QTime(8, 0)), QStringLiteral("A010"), first, "30"),
                 aftersale::RefundOutcome::Refunded);
         }},
        {"a second refund of the same ticket refused",
         [&] {
             // Only one message is expected: the ticket is turned down without a second one
             // following.
             env.clock().setNow(QDateTime(QDate(2026, 12, 19), QTime(8, 5)));
             env.ui().expectMessage();
             EXPECT_EQ(aftersale::CancelTicket(env.ctx(), first, QStringLiteral("10")),
                       aftersale::RefundOutcome::NoSuchTicket);
         }},
        {"a refund on the sale's own day",
         [&] {
             // The clock goes back to the day of the sale here. The fee of 0 checks that a refund
             // is counted even when it brings in nothing.
             ASSERT_EQ(refund(QDateTime(kDay, QTime(23, 59, 59)), QStringLiteral("A001"), late, "0"),
                       aftersale::RefundOutcome::Refunded);
         }},
        {"a checkout refused for a seat already sold",
         [&] {
             // The seat is that of the 70 ticket, which has not been refunded and so is still
             // taken. The price of 999 would stand out in the totals if any part of the save
             // stayed behind.
             env.ui().expectMessage();
             EXPECT_TRUE(
                 sell(QDateTime(kDay, QTime(10, 0)), QStringLiteral("A001"), {999, 999}, true).isEmpty());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // All three days are compared after each step, not just the one it touched, so a change
        // booked on the wrong day shows at once.
        for (const QDate& day : days) {
            EXPECT_EQ(text(keptDay(db, day)), text(dailyreport::Totals(db, day)))
                << day.toString().toStdString();
        }
        QVariantList params;
        DailyTotals counted;
        Query q(db, dailyreport::TotalsSql(std::nullopt, params, false), params);
        ASSERT_TRUE(q.next());
        // This query gives each amount before its count, so the columns are swapped in pairs to
        // fit the order of the totals.
        counted = {q.value(1).toInt(), q.value(0).toInt(), q.value(3).toInt(), q.value(2).toInt()};
        EXPECT_EQ(text(dailyreport::Totals(db, std::nullopt)), text(counted));
        // An empty list means that no day disagrees.
        EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList());
    }
    // A fixed figure, in case both sides above are wrong alike: the day sold 100 + 150 + 200, and
    // refunding the 200 leaves 2 tickets for 250.
    EXPECT_EQ(text(keptDay(db, kDay)), "sold 2 for 250, refunded 1 with fees 0");
    // The check copy-db relies on names a day whose kept totals are wrong.
    db.execute(QStringLiteral(
        R"(UPDATE "O_每日售票統計" SET "發售金額" = "發售金額" + 1 WHERE "發售日期" = '2026-12-19')"));
    // Only the day that was altered is named; the two others still agree.
    EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList{QStringLiteral("2026-12-19")});
}

// The one sale lies on the day before, so the database is not empty but the day is. The list still
// has its ten columns, so an empty report keeps its headings.
TEST(DailyReportTest, DayWithoutSales)
{
    TestEnv env;
    storeSale(env.db(),
              {.ticket = QStringLiteral("A0000001"), .soldAt = QStringLiteral("2026-12-17 10:00:00")});
    const DailyTotals t = dailyreport::Totals(env.db(), kDay);
    EXPECT_EQ(t.ticketCount + t.cancelTicketCount + t.ticketAmount + t.cancelTicketAmount, 0);
    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.columnCount(), 10);
}

// The list shows names for these codes and leaves out a sale when one of them has no name, while
// the totals take the sale in regardless: 100 + 40 gives 140 with one row listed. The two can
// therefore differ for the same day.
TEST(DailyReportTest, SaleWithAMissingCodeIsCountedButNotListed)
{
    struct Case
    {
        const char* name;
        // Breaks one code and leaves the others good, so each case tests a single lookup. A plain
        // function pointer is enough, since the lambdas capture nothing.
        void (*spoil)(StoredSale&);
    };
    const Case cases[] = {
        {"origin", [](StoredSale& s) { s.origin = QStringLiteral("Z999"); }},
        {"destination", [](StoredSale& s) { s.destination = QStringLiteral("Z999"); }},
        {"class", [](StoredSale& s) { s.carriageClass = 7; }},
        {"trip", [](StoredSale& s) { s.tripType = 7; }},
        {"ticket type", [](StoredSale& s) { s.priceType = 7; }},
    };
    for (const Case& c : cases) {
        // A new database for each case, or the sales of earlier cases would add to the totals.
        TestEnv env;
        storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                             .soldAt = QStringLiteral("2026-12-18 10:00:00"),
                             .price = 100});
        StoredSale odd{.ticket = QStringLiteral("A0000002"),
                       .soldAt = QStringLiteral("2026-12-18 10:05:00"),
                       .price = 40};
        c.spoil(odd);
        storeSale(env.db(), odd);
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
    storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                         .soldAt = QStringLiteral("2026-12-18 08:10:00"),
                         .price = 100});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000002"),
                         .soldAt = QStringLiteral("2026-12-18 08:30:00"),
                         .price = 300,
                         .refunded = true,
                         .refundedAt = QStringLiteral("2026-12-18 08:30:00"),
                         .fee = 50});
    // The workbook gets list and totals ready made, so both must be read for the same day.
    const ReportGrid list = dailyreport::TicketList(env.db(), kDay);
    const auto book =
        dailyreport::Workbook(list, dailyreport::Totals(env.db(), kDay), QStringLiteral("2026/12/18"));
    EXPECT_EQ(book.title, QStringLiteral("每日營收統計"));
    EXPECT_EQ(book.line, QStringLiteral("發售日期：2026/12/18"));
    // Two tickets and one row added at the end for the total.
    ASSERT_EQ(book.grid.rowCount(), 3);
    EXPECT_EQ(book.grid.rows[0], list.rows[0]);
    EXPECT_EQ(book.grid.rows[1], list.rows[1]);
    EXPECT_EQ(book.grid.rows[2].first(), QStringLiteral("總計應收金額"));
    // The total follows the amounts listed: 100 for the sold ticket and the fee of 50 for the
    // refunded one, not its price of 300.
    EXPECT_EQ(book.grid.rows[2].last(), QStringLiteral("150"));
    // The day is written without separators in the file name, unlike the slashes in the heading,
    // which would split the path.
    EXPECT_EQ(dailyreport::ExportPath(QStringLiteral("/office"), kDay),
              QStringLiteral("/office/reports/每日營收統計-20261218.xlsx"));
}

} // namespace
