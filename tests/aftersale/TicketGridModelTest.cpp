#include "TestEnv.h"
#include "aftersale/TicketGridModel.h"
#include "data/Database.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Unreserved tickets, so that any number of them can be sold.
void sellMany(Database& db, int count)
{
    Transaction t(db);
    for (int i = count; i >= 1; --i) {
        db.execute(QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次",
            "起站代碼", "迄站代碼", "車種", "票別", "車程別", "票價", "交易編號")
            VALUES (?, '2026-12-18 08:00:00', '2026-12-20', 1, 5, 'A001', 'A005', 2, 1, 0, 100, 'X0000001'))"),
                   {QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))});
    }
    t.commit();
}

TEST(TicketGridModelTest, ReadsPageByPageInTicketOrder)
{
    TestEnv env;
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

TEST(TicketGridModelTest, AFailedPageKeepsTheRowsAndCanBeRetried)
{
    TestEnv env;
    sellMany(env.db(), TicketGridModel::PageSize + 10);
    TicketGridModel model;
    model.reset(env.db(), {}, aftersale::Listing::Unrefunded);
    QSignalSpy failed(&model, &TicketGridModel::fetchFailed);

    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_票別代碼表" RENAME TO "B_票別代碼表_舊")"));
    model.fetchMore({});
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(model.fetchError().has_value());
    EXPECT_EQ(model.rowCount(), TicketGridModel::PageSize);
    EXPECT_FALSE(model.canFetchMore({}));

    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_票別代碼表_舊" RENAME TO "B_票別代碼表")"));
    model.retryFetch();
    EXPECT_EQ(model.rowCount(), TicketGridModel::PageSize + 10);
    EXPECT_FALSE(model.canFetchMore({}));
}

} // namespace
