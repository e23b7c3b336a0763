#include "TestEnv.h"
#include "aftersale/TicketQuery.h"
#include "data/Database.h"
#include "data/PagedQuery.h"
#include "reports/DailyReport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Plan {
    // An index seek that delivers the rows in the list's order.
    Seek,
    // An index seek to one ticket or to one travel day, whose few rows may then be sorted.
    SeekThenSort,
    // A walk along an index in the list's order, which a page's limit ends.
    Walk,
};

// Every query the reprint, refund and report windows run over the sales table, built by the same
// functions the windows call.
struct WindowQuery
{
    std::string name;
    QString sql;
    QVariantList params;
    Plan plan = Plan::Seek;
};

std::vector<WindowQuery> windowQueries(Database& db)
{
    using aftersale::Listing;
    std::vector<WindowQuery> out;
    const QDate day(2026, 12, 20);

    struct Filter
    {
        const char* name;
        aftersale::TicketFilter filter;
    };
    const Filter filters[] = {
        {"no filter", {}},
        {"ticket", {QStringLiteral("A0000001"), std::nullopt, std::nullopt}},
        {"date", {QString(), day, std::nullopt}},
        {"train", {QString(), std::nullopt, 211}},
        {"date and train", {QString(), day, 211}},
    };
    for (Listing listing : {Listing::Unrefunded, Listing::IncludingRefunded}) {
        const std::string l = listing == Listing::Unrefunded ? "unrefunded" : "with refunds";
        for (const Filter& f : filters) {
            for (bool next : {false, true}) {
                WindowQuery q;
                q.name = "ticket grid, " + l + ", " + f.name + (next ? ", next page" : ", first page");
                q.sql = aftersale::TicketQuerySql(f.filter, listing, q.params,
                                                  {next ? QStringLiteral("A0000100") : QString(), 500});
                if (!f.filter.ticketId.isEmpty() || (f.filter.travelDate && !f.filter.trainNumber)) {
                    q.plan = Plan::SeekThenSort;
                } else if (!next && !f.filter.trainNumber && f.filter.ticketId.isEmpty()) {
                    q.plan = Plan::Walk;
                }
                out.push_back(q);
            }
        }

        paged::QueryPageSource picker(db, aftersale::TicketPickerSql(listing), {});
        WindowQuery first{"ticket picker, " + l + ", first page", {}, {}, Plan::Walk};
        first.sql = picker.pageSql(paged::Direction::Forward, {}, 200, first.params);
        WindowQuery next{"ticket picker, " + l + ", next page", {}, {}, Plan::Seek};
        next.sql =
            picker.pageSql(paged::Direction::Forward,
                           {QStringLiteral("A0000100"), QDate(2026, 12, 20)}, 200, next.params);
        WindowQuery end{"ticket picker, " + l + ", last page", {}, {}, Plan::Walk};
        end.sql = picker.pageSql(paged::Direction::Backward, {}, 200, end.params);
        WindowQuery up{"ticket picker, " + l + ", page above", {}, {}, Plan::Seek};
        up.sql = picker.pageSql(paged::Direction::Backward, {QStringLiteral("A0000100"), QDate(2026, 12, 20)},
                                200, up.params);
        WindowQuery typed{"ticket picker, " + l + ", typed beginning", {}, {}, Plan::Seek};
        typed.sql = picker.prefixSql(QStringLiteral("A00001"), typed.params);
        out.insert(out.end(), {first, next, end, up, typed});

        // A click on the travel date heading sorts the whole list by it.
        paged::QueryPageSource byDate(db, aftersale::TicketPickerSql(listing), {});
        byDate.setOrder(1, false);
        WindowQuery dateFirst{"ticket picker, " + l + ", by travel date, first page", {}, {}, Plan::Walk};
        dateFirst.sql = byDate.pageSql(paged::Direction::Forward, {}, 200, dateFirst.params);
        WindowQuery dateNext{"ticket picker, " + l + ", by travel date, next page", {}, {}, Plan::Seek};
        dateNext.sql =
            byDate.pageSql(paged::Direction::Forward,
                           {QDate(2026, 12, 20), QStringLiteral("A0000100")}, 200, dateNext.params);
        out.insert(out.end(), {dateFirst, dateNext});
    }

    for (const std::optional<QDate>& d : {std::optional<QDate>(day), std::optional<QDate>()}) {
        const std::string n = d ? "a day" : "every sale";
        WindowQuery first{"daily list, " + n + ", first page", {}, {}, d ? Plan::Seek : Plan::Walk};
        first.sql = dailyreport::TicketListSql(d, first.params, dailyreport::ListPage{{}, 200});
        WindowQuery next{"daily list, " + n + ", next page", {}, {}, Plan::Seek};
        next.sql = dailyreport::TicketListSql(
            d, next.params,
            dailyreport::ListPage{{QDateTime(QDate(2026, 12, 20), QTime(8, 0)), QStringLiteral("X0000001"),
                                   QStringLiteral("A0000001")},
                                  200});
        out.insert(out.end(), {first, next});
        // The totals of every sale read the kept day totals, not the sales (see below).
        if (d) {
            WindowQuery totals{"daily totals, " + n, {}, {}, Plan::Seek};
            totals.sql = dailyreport::TotalsSql(d, totals.params);
            out.push_back(totals);
        }
    }
    return out;
}

TEST(WindowQueryPlans, NoWindowScansTheSalesTable)
{
    TestEnv env;
    const std::vector<WindowQuery> queries = windowQueries(env.db());
    ASSERT_FALSE(queries.empty());
    for (const WindowQuery& w : queries) {
        QStringList plan;
        Query q(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + w.sql, w.params);
        while (q.next()) {
            plan << q.value(3).toString();
        }
        const std::string text = plan.join(QLatin1Char('\n')).toStdString();
        bool salesSeen = false;
        bool salesWalked = false;
        for (const QString& step : plan) {
            if (!step.contains(QStringLiteral("O_售票紀錄"))) {
                continue;
            }
            salesSeen = true;
            if (step.startsWith(QStringLiteral("SCAN"))) {
                EXPECT_TRUE(step.contains(QStringLiteral("INDEX"))) << w.name << " reads the whole table:\n"
                                                                    << text;
                salesWalked = true;
            } else {
                EXPECT_TRUE(step.startsWith(QStringLiteral("SEARCH"))) << w.name << ":\n" << text;
            }
        }
        EXPECT_TRUE(salesSeen) << w.name << ":\n" << text;
        EXPECT_EQ(salesWalked, w.plan == Plan::Walk) << w.name << ":\n" << text;
        // A sort reads every row the seek finds before the first one is shown: only a ticket's or a day's.
        EXPECT_TRUE(plan.filter(QStringLiteral("TEMP B-TREE")).isEmpty() || w.plan == Plan::SeekThenSort)
            << w.name << ":\n"
            << text;
    }
}

// A search by train alone seeks that train's sales, however few of them are left among ten years.
TEST(WindowQueryPlans, ATrainAloneSeeksItsOwnSales)
{
    TestEnv env;
    for (aftersale::Listing listing :
         {aftersale::Listing::Unrefunded, aftersale::Listing::IncludingRefunded}) {
        QVariantList params;
        const QString sql =
            aftersale::TicketQuerySql({QString(), std::nullopt, 214}, listing, params, {QString(), 500});
        QString plan;
        Query q(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
        while (q.next()) {
            plan += q.value(3).toString() + QLatin1Char('\n');
        }
        EXPECT_TRUE(plan.contains(QStringLiteral("ix_售票_車次 (車次=?)"))) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    }
}

// The report's totals of every sale read one row per sale day, however many sales ten years hold; of
// the sales only those without a moment of sale, which have no day, are sought.
TEST(WindowQueryPlans, TheTotalsOfEverySaleReadTheKeptDays)
{
    TestEnv env;
    QVariantList params;
    const QString sql = dailyreport::TotalsSql(std::nullopt, params);
    QStringList plan;
    Query q(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (q.next()) {
        plan << q.value(3).toString();
    }
    const std::string text = plan.join(QLatin1Char('\n')).toStdString();
    for (const QString& step : plan) {
        if (step.contains(QStringLiteral("O_售票紀錄"))) {
            EXPECT_TRUE(step.startsWith(QStringLiteral("SEARCH")) &&
                        step.contains(QStringLiteral("(購票日期=?)")))
                << text;
        }
    }
    EXPECT_FALSE(plan.filter(QStringLiteral("O_每日售票統計")).isEmpty()) << text;
}

} // namespace
