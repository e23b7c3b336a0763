#include "data/PagedQuery.h"
#include "TestEnv.h"
#include "data/Database.h"
#include "data/PagedModel.h"
#include "data/modDB.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Ties, empty values (none and empty text), a column of numbers and characters whose bytes and UTF-16
// order differently (a full-width letter, a name beyond the basic plane), so that page edges fall inside
// runs of equal keys.
void fillList(Database& db)
{
    db.executeScript(QStringLiteral(R"(CREATE TABLE "清單" ("代碼" TEXT, "名稱" TEXT, "數" INTEGER);)"));
    Transaction t(db);
    for (int i = 0; i < 47; ++i) {
        QVariant code = QStringLiteral("K%1").arg(i % 7);
        if (i % 11 == 3) {
            code = QVariant();
        } else if (i % 13 == 8) {
            code = QString(QLatin1String(""));
        } else if (i % 17 == 9) {
            code = QStringLiteral("\uFF2B");
        }
        QVariant name = QStringLiteral("名%1").arg(i % 4);
        if (i % 5 == 0) {
            name = QVariant();
        } else if (i % 9 == 4) {
            name = QString(QLatin1String(""));
        } else if (i % 8 == 6) {
            name = QString::fromUcs4(U"\U00020000名");
        }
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

// The rows a view is shown as it scrolls from the model's window to the list's end (or, `backward`,
// to its start), in list order; the window never holds more than its kept rows.
QList<QStringList> scrollThrough(PagedModel& model, bool backward, int& mostHeld)
{
    QList<QStringList> seen;
    for (int r = 0; r < model.rowCount(); ++r) {
        seen << model.rowAt(r);
    }
    mostHeld = model.rowCount();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&](const QModelIndex&, int first, int last) {
                         QList<QStringList> rows;
                         for (int r = first; r <= last; ++r) {
                             rows << model.rowAt(r);
                         }
                         seen = backward ? rows + seen : seen + rows;
                         mostHeld = std::max(mostHeld, model.rowCount());
                     });
    // A page read again forever would never end the list.
    for (int i = 0; i < 1000 && (backward ? model.canFetchBefore() : model.canFetchMore({})); ++i) {
        if (backward) {
            model.fetchBefore();
        } else {
            model.fetchMore({});
        }
    }
    QObject::disconnect(&model, &QAbstractItemModel::rowsInserted, &model, nullptr);
    return seen;
}

const QString kList = QStringLiteral(R"(SELECT "代碼", "名稱", "數" FROM "清單")");

// The list's rows as text, in the order every engine must give: by `column` (numbers compared as their
// text), then by the others in turn, texts by their UTF-8 bytes, an empty value below every value.
QList<QStringList> sortedList(Database& db, int column, bool descending)
{
    QList<QVariantList> rows;
    Query q(db, kList);
    while (q.next()) {
        rows << QVariantList{q.value(0), q.value(1), q.value(2)};
    }
    QList<int> keys{column};
    for (int c = 0; c < 3; ++c) {
        if (c != column) {
            keys << c;
        }
    }
    auto compare = [&](const QVariantList& a, const QVariantList& b) {
        for (int c : keys) {
            const bool aNull = a.at(c).isNull();
            const bool bNull = b.at(c).isNull();
            if (aNull || bNull) {
                if (aNull != bNull) {
                    return aNull ? -1 : 1;
                }
                continue;
            }
            int r = 0;
            if (c == 2 && c != column) {
                r = a.at(c).toLongLong() < b.at(c).toLongLong() ? -1 : (a.at(c) == b.at(c) ? 0 : 1);
            } else {
                const QByteArray x = a.at(c).toString().toUtf8();
                const QByteArray y = b.at(c).toString().toUtf8();
                r = x < y ? -1 : (x == y ? 0 : 1);
            }
            if (r != 0) {
                return r;
            }
        }
        return 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        return descending ? compare(a, b) > 0 : compare(a, b) < 0;
    });
    QList<QStringList> text;
    for (const QVariantList& row : rows) {
        text << QStringList{modDB::FieldToString(row.at(0)), modDB::FieldToString(row.at(1)),
                            modDB::FieldToString(row.at(2))};
    }
    return text;
}

TEST(PagedQuery, PagesInEveryOrderHoldEveryRowOnceInTheSameOrderOnEveryEngine)
{
    TestEnv env;
    fillList(env.db());
    struct Case
    {
        const char* name;
        int column;
        bool descending;
    };
    const Case cases[] = {
        {"code up", 0, false},  {"code down", 0, true},          {"name up", 1, false},
        {"name down", 1, true}, {"number as text up", 2, false}, {"number as text down", 2, true},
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
            const QList<QStringList> expected = sortedList(env.db(), c.column, c.descending);
            ASSERT_EQ(expected.size(), 51);
            EXPECT_EQ(readAll(model), expected) << c.name << ", pages of " << pageSize;

            // From the end upwards the same rows come back.
            model.anchorAtEnd();
            while (model.canFetchBefore()) {
                model.fetchBefore();
            }
            EXPECT_EQ(readAll(model), expected) << c.name << " read from its end, pages of " << pageSize;

            // Kept to three pages, the window drops rows as it goes and reads them again coming back.
            model.setKeptRows(1);
            model.reload();
            int held = 0;
            EXPECT_EQ(scrollThrough(model, false, held), expected)
                << c.name << ", kept, pages of " << pageSize;
            // A run of rows alike in every column is kept whole.
            int run = 1;
            for (int i = 1, same = 1; i < expected.size(); ++i) {
                same = expected.at(i) == expected.at(i - 1) ? same + 1 : 1;
                run = std::max(run, same);
            }
            EXPECT_LE(held, 4 * pageSize + run) << c.name;
            EXPECT_LE(model.rowCount(), 3 * pageSize + run) << c.name;
            if (pageSize < 17) {
                EXPECT_FALSE(model.atStart()) << c.name << ": the first rows were let go";
            }
            EXPECT_EQ(scrollThrough(model, true, held), expected) << c.name << ", kept, back up";
            EXPECT_LE(held, 4 * pageSize + run) << c.name;
            model.setKeptRows(PagedModel::DefaultKeptRows);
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
