#include "data/PagedQuery.h"
#include "TestEnv.h"
#include "data/Database.h"
#include "data/PagedModel.h"
#include "data/modDB.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Ties, empty values and a column of numbers, so that page edges fall inside runs of equal keys.
void fillList(Database& db)
{
    db.executeScript(QStringLiteral(R"(CREATE TABLE "清單" ("代碼" TEXT, "名稱" TEXT, "數" INTEGER);)"));
    Transaction t(db);
    for (int i = 0; i < 47; ++i) {
        const QVariant code = i % 11 == 3 ? QVariant() : QVariant(QStringLiteral("K%1").arg(i % 7));
        const QVariant name = i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("名%1").arg(i % 4));
        db.execute(QStringLiteral(R"(INSERT INTO "清單" VALUES (?, ?, ?))"), {code, name, (i * 37) % 13});
    }
    // Whole rows repeated: the list shows each of them.
    for (int i = 0; i < 4; ++i) {
        db.execute(QStringLiteral(R"(INSERT INTO "清單" VALUES ('K2', '名1', 5))"));
    }
    t.commit();
}

QList<QStringList> readAll(PagedModel& model)
{
    while (model.canFetchMore({})) {
        model.fetchMore({});
    }
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c) {
            row << model.cell(r, c);
        }
        rows << row;
    }
    return rows;
}

const QString kList = QStringLiteral(R"(SELECT "代碼", "名稱", "數" FROM "清單")");

TEST(PagedQuery, PagesInEveryOrderHoldEveryRowOnceInTheEnginesOrder)
{
    TestEnv env;
    fillList(env.db());
    struct Case
    {
        const char* name;
        int column;
        bool descending;
        // The same order as one query, the number column compared as its text.
        const char* orderBy;
    };
    const Case cases[] = {
        {"code up", 0, false, R"("代碼", "名稱", "數")"},
        {"code down", 0, true, R"("代碼" DESC, "名稱" DESC, "數" DESC)"},
        {"name up", 1, false, R"("名稱", "代碼", "數")"},
        {"name down", 1, true, R"("名稱" DESC, "代碼" DESC, "數" DESC)"},
        {"number as text up", 2, false, R"(CAST("數" AS TEXT), "代碼", "名稱")"},
        {"number as text down", 2, true, R"(CAST("數" AS TEXT) DESC, "代碼" DESC, "名稱" DESC)"},
    };
    for (const Case& c : cases) {
        for (int pageSize : {1, 3, 4, 50}) {
            paged::QueryPageSource source(env.db(), kList, {});
            PagedModel model;
            model.setSource(&source);
            model.setPageSize(pageSize);
            model.reload();
            source.setOrder(c.column, c.descending);
            model.reload();
            const QList<QStringList> expected = modDB::ReadRowsAsText(
                env.db(), kList + QStringLiteral(" ORDER BY ") + QString::fromUtf8(c.orderBy), {});
            ASSERT_EQ(expected.size(), 51);
            EXPECT_EQ(readAll(model), expected) << c.name << ", pages of " << pageSize;

            // From the end upwards the same rows come back.
            model.anchorAtEnd();
            while (model.canFetchBefore()) {
                model.fetchBefore();
            }
            EXPECT_EQ(readAll(model), expected) << c.name << " read from its end, pages of " << pageSize;
        }
    }
}

TEST(PagedQuery, ATypedBeginningOpensTheListThere)
{
    TestEnv env;
    env.db().executeScript(QStringLiteral(R"(CREATE TABLE "號" ("編號" TEXT PRIMARY KEY, "日" TEXT);)"));
    {
        Transaction t(env.db());
        for (int i = 1; i <= 900; ++i) {
            env.db().execute(QStringLiteral(R"(INSERT INTO "號" VALUES (?, '2026/12/18'))"),
                             {QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))});
        }
        t.commit();
    }
    paged::QueryPageSource source(env.db(), QStringLiteral(R"(SELECT "編號", "日" FROM "號")"), {});
    PagedModel model;
    model.setSource(&source);
    model.setPageSize(50);
    model.reload();
    EXPECT_EQ(model.rowCount(), 50);

    const int row = model.anchorAt(source.findPrefix(QStringLiteral("A000007")));
    ASSERT_GE(row, 1);
    EXPECT_EQ(model.cell(row, 0), QStringLiteral("A0000070"));
    EXPECT_EQ(model.cell(row - 1, 0), QStringLiteral("A0000069"));
    EXPECT_FALSE(model.atStart());
    EXPECT_TRUE(source.findPrefix(QStringLiteral("B")).isEmpty());

    model.anchorAtEnd();
    EXPECT_EQ(model.cell(model.rowCount() - 1, 0), QStringLiteral("A0000900"));
    EXPECT_TRUE(model.atEnd());
    EXPECT_LE(model.rowCount(), 50) << "the end is read as one page, not the whole list";
}

} // namespace
