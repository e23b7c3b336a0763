/*
 * Checks which sales the ticket grid and the ticket picker list, and how they show them. Six sales
 * are stored: three ordinary ones, one refunded and two whose codes have no match. The grid leaves
 * the last two out and the picker keeps them, so the same data gives different counts in the two.
 * LoadTickets returns the grid's rows at once, while the picker's SQL is run directly or through a
 * paged source that can sort and search.
 */
#include "aftersale/TicketQuery.h"
#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "data/PagedModel.h"
#include "data/PagedQuery.h"

#include <gtest/gtest.h>

using aftersale::Listing;
using aftersale::TicketFilter;

namespace {

// Takes the ticket number from the first column and sorts, so the comparisons do not depend on the
// order of the rows.
QStringList ticketsOf(const aftersale::TicketGrid& grid)
{
    QStringList out;
    for (const QStringList& row : grid.rows) {
        out << row.first();
    }
    out.sort();
    return out;
}

class TicketQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1});
        insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 211, 1, 1});
        insertSale(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-21"), 5, 1, 1});
        insertSale(env.db(), {QStringLiteral("A0000004"), QStringLiteral("2026-12-20"), 5, 1, 2, 100, true});
        // Trip type 9 and, below, station Z999 are codes without a name to show. These two sales
        // separate the grid, which drops them, from the picker, which lists them.
        SaleRow missingTrip{QStringLiteral("A0000005"), QStringLiteral("2026-12-20"), 5, 1, 3};
        missingTrip.tripType = 9;
        insertSale(env.db(), missingTrip);
        SaleRow missingStation{QStringLiteral("A0000006"), QStringLiteral("2026-12-20"), 5, 1, 4};
        missingStation.origin = QStringLiteral("Z999");
        insertSale(env.db(), missingStation);
    }
    TestEnv env;
};

TEST_F(TicketQueryTest, Filters)
{
    struct Case
    {
        const char* name;
        TicketFilter filter;
        QStringList unrefunded;
    };
    const QStringList all{QStringLiteral("A0000001"), QStringLiteral("A0000002"), QStringLiteral("A0000003")};
    // Conditions narrow together: 20 December with train 5 leaves only A0000001, since A0000002
    // runs on train 211 and A0000003 travels a day later. The number containing quotes must list
    // nothing, because it is compared as a value and not read as part of the SQL.
    const Case cases[] = {
        {"no filter", {}, all},
        {"ticket number", {QStringLiteral("A0000003"), std::nullopt, std::nullopt}, {QStringLiteral("A0000003")}},
        {"travel date", {QString(), QDate(2026, 12, 20), std::nullopt},
         {QStringLiteral("A0000001"), QStringLiteral("A0000002")}},
        {"train", {QString(), std::nullopt, 5.0}, {QStringLiteral("A0000001"), QStringLiteral("A0000003")}},
        {"date and train", {QString(), QDate(2026, 12, 20), 5.0}, {QStringLiteral("A0000001")}},
        {"all three, not matching", {QStringLiteral("A0000002"), QDate(2026, 12, 20), 5.0}, {}},
        {"number pasted as query text", {QStringLiteral("x' OR '1'='1"), std::nullopt, std::nullopt}, {}},
        {"refunded number", {QStringLiteral("A0000004"), std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ticketsOf(aftersale::LoadTickets(env.db(), c.filter, Listing::Unrefunded)), c.unrefunded) << c.name;
    }
}

TEST_F(TicketQueryTest, RefundedColumnOnlyWhenRefundedTicketsAreIncluded)
{
    const QStringList base{QStringLiteral("車票編號"), QStringLiteral("乘車日期"), QStringLiteral("車次"),
                           QStringLiteral("起站名稱"), QStringLiteral("迄站名稱"), QStringLiteral("車廂編號"),
                           QStringLiteral("座位編號"), QStringLiteral("車程名稱"), QStringLiteral("票別名稱"),
                           QStringLiteral("票價")};
    const auto live = aftersale::LoadTickets(env.db(), {}, Listing::Unrefunded);
    EXPECT_EQ(live.columns, base);

    const auto withRefunded = aftersale::LoadTickets(env.db(), {}, Listing::IncludingRefunded);
    // Including refunded tickets adds one column at the end and leaves the others in place, so
    // column positions hold for both listings.
    EXPECT_EQ(withRefunded.columns, base + QStringList{QStringLiteral("退票")});
    EXPECT_EQ(ticketsOf(withRefunded), (QStringList{QStringLiteral("A0000001"), QStringLiteral("A0000002"),
                                                   QStringLiteral("A0000003"), QStringLiteral("A0000004")}));
    // Only the refunded ticket carries the mark; the others have an empty cell in that column.
    for (const QStringList& row : withRefunded.rows) {
        EXPECT_EQ(row.last(), row.first() == QStringLiteral("A0000004") ? QStringLiteral("(已退票)") : QString())
            << row.first().toStdString();
    }
    const auto first = aftersale::LoadTickets(env.db(), {QStringLiteral("A0000001"), std::nullopt, std::nullopt},
                                              Listing::Unrefunded);
    ASSERT_EQ(first.rows.size(), 1);
    // Stored as 2026-12-20 and shown with slashes. Column 3 holds the name of the origin station,
    // not its code.
    EXPECT_EQ(first.rows[0][1], QStringLiteral("2026/12/20"));
    EXPECT_EQ(first.rows[0][3], QStringLiteral("嵐谷"));
}

TEST_F(TicketQueryTest, TicketPickerLists)
{
    auto pick = [&](Listing listing) {
        QStringList out;
        Query q(env.db(), aftersale::TicketPickerSql(listing));
        // A failed ASSERT returns without a value, which a lambda returning a list cannot do, so
        // EXPECT is used here.
        EXPECT_EQ(q.columnNames(), (QStringList{QStringLiteral("車票編號"), QStringLiteral("乘車日期")}));
        while (q.next()) {
            out << q.value(0).toString();
        }
        out.sort();
        return out;
    };
    EXPECT_EQ(pick(Listing::IncludingRefunded).size(), 6) << "every sale, refunded and uncoded ones too";
    EXPECT_FALSE(pick(Listing::Unrefunded).contains(QStringLiteral("A0000004")));
    // Only the refunded A0000004 drops out; both sales with unmatched codes are still offered.
    EXPECT_EQ(pick(Listing::Unrefunded).size(), 5);
}

// The picker sorted by its travel date column shows the dates as the office writes them and finds a
// typed beginning of that text, although the column holds dates on either engine.
TEST_F(TicketQueryTest, ThePickerByTravelDateFindsATypedBeginningOfTheShownDate)
{
    // The model is given a pointer to the source. Declared first, the source is destroyed after
    // the model.
    paged::QueryPageSource source(env.db(), aftersale::TicketPickerSql(Listing::IncludingRefunded), {});
    PagedModel model;
    model.setSource(&source);
    model.reload();
    // Column 1 is the travel date, sorted ascending. The new order shows after the reload: five
    // sales of 20 December, then A0000003 of the 21st in row 5.
    source.setOrder(1, false);
    model.reload();
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.cell(0, 1), QStringLiteral("2026/12/20"));
    EXPECT_EQ(model.cell(5, 0), QStringLiteral("A0000003"));
    EXPECT_EQ(model.cell(5, 1), QStringLiteral("2026/12/21"));
    struct Typed
    {
        const char* typed;
        const char* ticket;
    };
    // The first match in the sorted order wins: 2026/12/2 begins both dates, so it finds A0000001,
    // the first sale of the 20th. Typing 2026-12 finds nothing because the shown text has slashes.
    const Typed cases[] = {
        {"2026/12/21", "A0000003"},
        {"2026/12/2", "A0000001"},
        {"2026/", "A0000001"},
        {"2026/12/22", ""},
        {"2026-12", ""},
        {"2026/13", ""},
        {"x", ""},
    };
    for (const Typed& c : cases) {
        // The ticket number is the second value of the key. When nothing matches there is no such
        // value, and value(1) then gives an empty text.
        const QVariantList key = source.findPrefix(QString::fromUtf8(c.typed));
        EXPECT_EQ(key.value(1).toString(), QString::fromUtf8(c.ticket)) << c.typed;
    }
}

} // namespace
