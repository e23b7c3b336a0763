/*
 * Checks a grid model that reads tickets in pages: the order of its rows, the limit on how many it
 * holds and its recovery from a failed read. The tests store sales numbered from A0000001 upwards,
 * reset the model on that database and then ask for further pages as a scrolling view would.
 */
#include "aftersale/TicketGridModel.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Database.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Unreserved tickets, so that any number of them can be sold.
void sellMany(Database& db, int count)
{
    Transaction t(db);
    // Stored from the highest number down, so ticket order in the grid cannot come from the order
    // of insertion.
    for (int i = count; i >= 1; --i) {
        storeSale(db, {.ticket = QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')),
                       .soldAt = QStringLiteral("2026-12-18 08:00:00"),
                       .keepDayTotals = false});
    }
    t.commit();
}

TEST(TicketGridModelTest, ReadsPageByPageInTicketOrder)
{
    TestEnv env;
    // Two full pages and a third of 37 rows, so reading must also end correctly on a short page.
    const int total = TicketGridModel::PageSize * 2 + 37;
    sellMany(env.db(), total);
    TicketGridModel model;
    model.reset(env.db(), {}, aftersale::Listing::Unrefunded);
    EXPECT_EQ(model.rowCount(), TicketGridModel::PageSize);
    while (model.canFetchMore({})) {
        model.fetchMore({});
    }
    ASSERT_EQ(model.rowCount(), total);
    for (int r = 0; r < total; ++r) {
        ASSERT_EQ(model.ticketAt(r), QStringLiteral("A%1").arg(r + 1, 7, 10, QLatin1Char('0'))) << r;
    }
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("車票編號"));
}

// Scrolled through ten years, the grid keeps a few pages: the rows it lets go are read again, each
// ticket once and in ticket order, whichever way it goes.
TEST(TicketGridModelTest, KeepsAFewPagesAndReadsTheOthersAgainEitherWay)
{
    TestEnv env;
    const int total = 437;
    sellMany(env.db(), total);
    TicketGridModel model;
    model.reset(env.db(), {}, aftersale::Listing::IncludingRefunded);
    model.setPageSize(40);
    model.setKeptRows(1);
    // The sizes were changed after reset had read its first page, so the rows are read again. At
    // 40 to a page, 437 tickets make ten full pages and one of 37.
    model.reload();
    QStringList seen;
    for (int r = 0; r < model.rowCount(); ++r) {
        seen << model.ticketAt(r);
    }
    int held = 0;
    bool backward = false;
    // Connected once the first page is in, which is why seen starts with the rows already there.
    // The numbers are copied during the signal because a later fetch may drop those rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&](const QModelIndex&, int first, int last) {
                         QStringList rows;
                         for (int r = first; r <= last; ++r) {
                             rows << model.ticketAt(r);
                         }
                         seen = backward ? rows + seen : seen + rows;
                     });
    // Ten fetches reach the end here; the bound of 100 stops the loop if the model never reports
    // one.
    for (int i = 0; i < 100 && model.canFetchMore({}); ++i) {
        model.fetchMore({});
        held = std::max(held, model.rowCount());
    }
    QStringList all;
    for (int i = 1; i <= total; ++i) {
        all << QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(seen, all);
    EXPECT_LE(held, 120);
    EXPECT_FALSE(model.atStart());

    backward = true;
    // Starts over from the rows still held at the end. The earlier ones have to come back through
    // fetchBefore, each page being put in front.
    seen.clear();
    for (int r = 0; r < model.rowCount(); ++r) {
        seen << model.ticketAt(r);
    }
    for (int i = 0; i < 100 && model.canFetchBefore(); ++i) {
        model.fetchBefore();
        held = std::max(held, model.rowCount());
    }
    EXPECT_EQ(seen, all);
    EXPECT_LE(held, 120);
    EXPECT_EQ(model.ticketAt(0), all.first());
}

TEST(TicketGridModelTest, AFailedPageKeepsTheRowsAndCanBeRetried)
{
    TestEnv env;
    sellMany(env.db(), TicketGridModel::PageSize + 10);
    TicketGridModel model;
    model.reset(env.db(), {}, aftersale::Listing::Unrefunded);
    QSignalSpy failed(&model, &TicketGridModel::fetchFailed);

    // The page query needs this table, so the next read fails while the rows already loaded stay
    // in the model.
    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_票別代碼表" RENAME TO "B_票別代碼表_舊")"));
    model.fetchMore({});
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(model.fetchError().has_value());
    EXPECT_EQ(model.rowCount(), TicketGridModel::PageSize);
    // After a failure the model offers no more rows, so a view does not repeat the failing read;
    // retryFetch takes it up again.
    EXPECT_FALSE(model.canFetchMore({}));

    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_票別代碼表_舊" RENAME TO "B_票別代碼表")"));
    model.retryFetch();
    EXPECT_EQ(model.rowCount(), TicketGridModel::PageSize + 10);
    EXPECT_FALSE(model.canFetchMore({}));
}

} // namespace
