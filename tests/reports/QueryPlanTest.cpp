#include "TestEnv.h"
#include "aftersale/TicketQuery.h"
#include "data/Database.h"
#include "data/PagedQuery.h"
#include "data/Schema.h"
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
        enum Page { First, Next, Above };
        for (const Filter& f : filters) {
            for (Page page : {First, Next, Above}) {
                WindowQuery q;
                q.name = "ticket grid, " + l + ", " + f.name +
                         (page == First  ? ", first page"
                          : page == Next ? ", next page"
                                         : ", page above");
                aftersale::TicketPage p{page == First ? QString() : QStringLiteral("A0000100"), 500};
                p.backward = page == Above;
                q.sql = aftersale::TicketQuerySql(f.filter, listing, q.params, p);
                if (!f.filter.ticketId.isEmpty() || (f.filter.travelDate && !f.filter.trainNumber)) {
                    q.plan = Plan::SeekThenSort;
                } else if (page == First && !f.filter.trainNumber && f.filter.ticketId.isEmpty()) {
                    q.plan = Plan::Walk;
                }
                out.push_back(q);
            }
        }

        // A page may take more than one query (see paged::AtOrAfter): each of them is listed.
        const auto pages = [&](paged::QueryPageSource& source, const std::string& name,
                               paged::Direction direction, const QVariantList& from, Plan plan) {
            for (int part = 0; part < source.pageParts(direction, from); ++part) {
                WindowQuery q{name + (part > 0 ? ", part " + std::to_string(part + 1) : ""), {}, {}, plan};
                q.sql = source.pageSql(direction, from, 200, q.params, part);
                out.push_back(q);
            }
        };
        const QVariantList ticketKey{QStringLiteral("A0000100"), QDate(2026, 12, 20)};
        paged::QueryPageSource picker(db, aftersale::TicketPickerSql(listing), {});
        pages(picker, "ticket picker, " + l + ", first page", paged::Direction::Forward, {}, Plan::Walk);
        pages(picker, "ticket picker, " + l + ", next page", paged::Direction::Forward, ticketKey,
              Plan::Seek);
        pages(picker, "ticket picker, " + l + ", last page", paged::Direction::Backward, {}, Plan::Walk);
        pages(picker, "ticket picker, " + l + ", page above", paged::Direction::Backward, ticketKey,
              Plan::Seek);
        WindowQuery typed{"ticket picker, " + l + ", typed beginning", {}, {}, Plan::Seek};
        typed.sql = picker.prefixSql(QStringLiteral("A00001"), typed.params);
        out.push_back(typed);

        // A click on the travel date heading sorts the whole list by it.
        const QVariantList dateKey{QDate(2026, 12, 20), QStringLiteral("A0000100")};
        paged::QueryPageSource byDate(db, aftersale::TicketPickerSql(listing), {});
        byDate.setOrder(1, false);
        pages(byDate, "ticket picker, " + l + ", by travel date, first page", paged::Direction::Forward, {},
              Plan::Walk);
        pages(byDate, "ticket picker, " + l + ", by travel date, next page", paged::Direction::Forward,
              dateKey, Plan::Seek);
        pages(byDate, "ticket picker, " + l + ", by travel date, page above", paged::Direction::Backward,
              dateKey, Plan::Seek);
    }

    const bool nullsHigh = paged::EngineNullsHigh(db);
    const QVariantList saleKey{QDateTime(QDate(2026, 12, 20), QTime(8, 0)), QStringLiteral("X0000001"),
                               QStringLiteral("A0000001")};
    for (const std::optional<QDate>& d : {std::optional<QDate>(day), std::optional<QDate>()}) {
        const std::string n = d ? "a day" : "every sale";
        struct ListPage
        {
            std::string name;
            QVariantList from;
            bool backward;
            Plan plan;
        };
        for (const ListPage& p : {ListPage{", first page", {}, false, d ? Plan::Seek : Plan::Walk},
                                  ListPage{", next page", saleKey, false, Plan::Seek},
                                  ListPage{", page above", saleKey, true, Plan::Seek}}) {
            for (int part = 0; part < dailyreport::TicketListParts(p.from, nullsHigh, p.backward); ++part) {
                WindowQuery q{"daily list, " + n + p.name +
                                  (part > 0 ? ", part " + std::to_string(part + 1) : ""),
                              {},
                              {},
                              p.plan};
                q.sql = dailyreport::TicketListSql(
                    d, q.params, dailyreport::ListPage{p.from, 200, part, p.backward}, nullsHigh);
                out.push_back(q);
            }
        }
        // The totals of every sale read the kept day totals, not the sales (see below).
        if (d) {
            WindowQuery totals{"daily totals, " + n, {}, {}, Plan::Seek};
            totals.sql = dailyreport::TotalsSql(d, totals.params);
            out.push_back(totals);
        }
    }
    return out;
}

bool onServer(Database& db)
{
    return db.engine() == Engine::Server;
}

// The engine's plan of a query, one line a step.
// On the server, `pricedOut` names the plan steps (besides a scan of a whole table) that a test's few
// rows would make the cheapest, so that they show only where no index serves.
QStringList planOf(Database& db, const QString& sql, const QVariantList& params,
                   const QStringList& pricedOut = {})
{
    QStringList plan;
    if (onServer(db)) {
        const QStringList settings = QStringList{QStringLiteral("enable_seqscan")} + pricedOut;
        for (const QString& setting : settings) {
            db.execute(QStringLiteral("SET %1 = off").arg(setting));
        }
        Query q(db, QStringLiteral("EXPLAIN ") + sql, params);
        while (q.next()) {
            plan << q.value(0).toString().trimmed();
        }
        for (const QString& setting : settings) {
            db.execute(QStringLiteral("RESET %1").arg(setting));
        }
        return plan;
    }
    Query q(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (q.next()) {
        plan << q.value(3).toString();
    }
    return plan;
}

// The server's plan, with scans of whole tables and sorts priced out: a scan of the sales table is a
// failure, an index read from its start (no Index Cond) is a walk, and only a seek to one ticket or
// one day may sort what it finds.
void serverPlanHolds(const WindowQuery& w, const QStringList& plan)
{
    const std::string text = plan.join(QLatin1Char('\n')).toStdString();
    bool salesSeen = false;
    for (int i = 0; i < plan.size(); ++i) {
        const QString& step = plan.at(i);
        EXPECT_FALSE(step.contains(QStringLiteral("Seq Scan on \"O_售票紀錄\"")))
            << w.name << " reads the whole table:\n"
            << text;
        if (!step.contains(QStringLiteral("on \"O_售票紀錄\""))) {
            continue;
        }
        salesSeen = true;
        bool sought = false;
        for (int j = i + 1; j < plan.size() && !plan.at(j).startsWith(QStringLiteral("->")); ++j) {
            sought = sought || plan.at(j).startsWith(QStringLiteral("Index Cond")) ||
                     plan.at(j).startsWith(QStringLiteral("Recheck Cond"));
        }
        EXPECT_TRUE(sought || w.plan == Plan::Walk) << w.name << " walks the whole index:\n" << text;
    }
    EXPECT_TRUE(salesSeen) << w.name << ":\n" << text;
    for (const QString& step : plan) {
        // An incremental sort orders the rows of one value of an index's leading column, which it reads
        // in order: a ticket's or a day's.
        const bool sorts =
            step.startsWith(QStringLiteral("Sort  (")) || step.startsWith(QStringLiteral("->  Sort  ("));
        EXPECT_TRUE(!sorts || w.plan == Plan::SeekThenSort) << w.name << " sorts what it reads:\n" << text;
    }
}

TEST(WindowQueryPlans, NoWindowScansTheSalesTable)
{
    TestEnv env;
    const std::vector<WindowQuery> queries = windowQueries(env.db());
    ASSERT_FALSE(queries.empty());
    const bool salesByKey =
        schema::StoredOrder(env.db(), QStringLiteral("O_售票紀錄")) != QStringLiteral("rowid");
    for (const WindowQuery& w : queries) {
        const QStringList plan = planOf(env.db(), w.sql, w.params);
        const std::string text = plan.join(QLatin1Char('\n')).toStdString();
        if (onServer(env.db())) {
            serverPlanHolds(w, planOf(env.db(), w.sql, w.params, {QStringLiteral("enable_sort")}));
            continue;
        }
        bool salesSeen = false;
        bool salesWalked = false;
        for (const QString& step : plan) {
            if (!step.contains(QStringLiteral("O_售票紀錄"))) {
                continue;
            }
            salesSeen = true;
            if (step.startsWith(QStringLiteral("SCAN"))) {
                // The sales are stored by their key: reading the table is walking the key, in its order
                // (a walk in any other order sorts, which the check below refuses).
                EXPECT_TRUE(step.contains(QStringLiteral("INDEX")) || salesByKey)
                    << w.name << " reads the whole table:\n"
                    << text;
                salesWalked = true;
            } else {
                EXPECT_TRUE(step.startsWith(QStringLiteral("SEARCH"))) << w.name << ":\n" << text;
            }
        }
        EXPECT_TRUE(salesSeen) << w.name << ":\n" << text;
        EXPECT_EQ(salesWalked, w.plan == Plan::Walk) << w.name << ":\n" << text;
        // A sort reads every row the seek finds before the first one is shown: only a ticket's or a day's.
        EXPECT_TRUE(plan.filter(QStringLiteral("TEMP B-TREE")).isEmpty() || w.plan == Plan::SeekThenSort) << w.name << ":\n" << text;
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
        const QString plan =
            planOf(env.db(), sql, params, {QStringLiteral("enable_sort")}).join(QLatin1Char('\n'));
        if (onServer(env.db())) {
            EXPECT_TRUE(plan.contains(QStringLiteral("ix_售票_車次"))) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QStringLiteral("Sort"))) << plan.toStdString();
            continue;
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
    const QStringList plan = planOf(env.db(), sql, params);
    const std::string text = plan.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(plan.filter(QStringLiteral("O_每日售票統計")).isEmpty()) << text;
    if (onServer(env.db())) {
        EXPECT_TRUE(plan.filter(QStringLiteral("Seq Scan on \"O_售票紀錄\"")).isEmpty()) << text;
        if (!plan.filter(QStringLiteral("on \"O_售票紀錄\"")).isEmpty()) {
            EXPECT_FALSE(plan.filter(QStringLiteral("(\"購票日期\" IS NULL)")).isEmpty()) << text;
        }
        return;
    }
    for (const QString& step : plan) {
        if (step.contains(QStringLiteral("O_售票紀錄"))) {
            EXPECT_TRUE(step.startsWith(QStringLiteral("SEARCH")) &&
                        step.contains(QStringLiteral("(購票日期=?)")))
                << text;
        }
    }
}

} // namespace
