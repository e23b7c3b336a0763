#include "data/Schema.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Schema, EveryTableAndViewExists)
{
    TestEnv env(TestEnv::Data::Empty);
    const QStringList names = env.db().tableNames();
    for (const char* n : {"B_車站代碼表", "B_車次表", "B_車票售價表", "B_列車座位表", "B_列車時刻表",
                          "B_車種代碼表", "B_票別代碼表", "B_車程代碼表", "O_售票紀錄", "M_系統版本",
                          "HeadLabelFormat", "DetailLabelFormat", "V_日期車次餘位表", "V_車票檢視表",
                          "V_票價交叉檢視表1", "V_票價交叉檢視表2", "V_列車時刻交叉檢視表"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;
    }
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_車站代碼表")")).toInt(), 0);
}

TEST(Schema, CreatingRefusesAnExistingFile)
{
    TestEnv env;
    EXPECT_THROW(schema::CreateDatabaseFile(env.databasePath(), TestEnv::password(), true), QrlError);
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_車站代碼表")")).toInt(), 19);
}

TEST(Schema, FreeSeatsForAnyDayOfTheSaleHorizon)
{
    TestEnv env;
    Database& db = env.db();
    const QString free = QStringLiteral(
        R"(SELECT COUNT(*) FROM "V_日期車次餘位表" WHERE "日期" = ? AND "車次" = ? AND "可劃位" <> 0)");
    // The view's days count from the engine's own today, which a server may keep in another zone than
    // the machine that runs the test.
    const QDate today = QDate::fromString(
        db.scalar(db.engine() == Engine::File ? QStringLiteral("SELECT date('now', 'localtime')")
                                              : QStringLiteral("SELECT to_char(current_date, 'YYYY-MM-DD')"))
            .toString(),
        Qt::ISODate);
    ASSERT_TRUE(today.isValid());
    EXPECT_EQ(db.scalar(free, {today, 5}).toInt(), 6 * 23);
    EXPECT_EQ(db.scalar(free, {today.addDays(365), 211}).toInt(), 5 * 23);

    const auto sale = [&](const QString& ticket, bool refunded) {
        StoredSale s = bareSale(ticket);
        s.rideDate = today.addDays(10);
        s.line = 1;
        s.train = 5;
        s.carriageClass = 1;
        s.carriage = 2;
        s.seat = 24;
        s.refunded = refunded;
        storeSale(db, s);
    };
    sale(QStringLiteral("A0000001"), true);
    EXPECT_EQ(db.scalar(free, {today.addDays(10), 5}).toInt(), 6 * 23) << "a refunded sale frees its seat";
    sale(QStringLiteral("A0000002"), false);
    EXPECT_EQ(db.scalar(free, {today.addDays(10), 5}).toInt(), 6 * 23 - 1);
    EXPECT_EQ(
        db.scalar(
              QStringLiteral(
                  R"(SELECT "可劃位" FROM "V_日期車次餘位表" WHERE "日期" = ? AND "車次" = 5 AND "車廂編號" = 2 AND "座位編號" = 24)"),
              {today.addDays(10)})
            .toInt(),
        0);
}

TEST(Schema, TicketViewCarriesNamesAndZeroForNoSeat)
{
    TestEnv env;
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 2;
    sale.origin = QStringLiteral("B002");
    sale.destination = QStringLiteral("A017");
    sale.carriageClass = 2;
    sale.priceType = 2;
    sale.tripType = 1;
    sale.price = 48;
    storeSale(env.db(), sale);
    Query q(
        env.db(),
        QStringLiteral(
            R"(SELECT "車次", "車廂編號", "座位編號", "起站名稱", "迄站英文名稱", "車種名稱", "票別名稱", "車程名稱", "車線名稱" FROM "V_車票檢視表")"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("千岩"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("Yunfeng"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("青溪號"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("半票"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("去程"));
    EXPECT_EQ(q.value(8).toString(), QStringLiteral("雲峰支線"));
}

TEST(Schema, CrossViewsHaveAColumnPerStation)
{
    TestEnv env;
    const QStringList fareColumns = env.db().columnNames(QStringLiteral("V_票價交叉檢視表1"));
    ASSERT_EQ(fareColumns.size(), 1 + 19);
    EXPECT_EQ(fareColumns.at(1), QStringLiteral("A001"));
    EXPECT_EQ(fareColumns.last(), QStringLiteral("B002"));
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "A010" FROM "V_票價交叉檢視表2" WHERE "起站代碼" = 'A001')"))
            .toInt(),
        15 + 11 * 9);
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(R"(SELECT "A017" FROM "V_列車時刻交叉檢視表" WHERE "車次" = 5)"))
                  .toString(),
              QStringLiteral("12:12"));
}

} // namespace

namespace {

QStringList salesIndexes(Database& db)
{
    return db.indexNames(QStringLiteral("O_售票紀錄"));
}

// A file made before the long-history indexes: upgrading adds them, and the day's list index takes the
// place of the one on the moment alone.
TEST(Schema, UpgradeAddsTheLongHistoryIndexes)
{
    TestEnv env;
    Database& db = env.db();
    const QStringList added = {"ix_售票_發售順序", "ix_售票_車次", "ix_售票_乘車日期_車次",
                               "ix_售票_乘車日期"};
    for (const QString& name : added) {
        db.execute(QStringLiteral("DROP INDEX ") + quoteIdentifier(name));
    }
    db.execute(QStringLiteral(R"(CREATE INDEX "ix_售票_購票日期" ON "O_售票紀錄" ("購票日期"))"));
    // The index the totals of every sale read before the day totals were kept.
    db.execute(QStringLiteral(R"(CREATE INDEX "ix_售票_金額" ON "O_售票紀錄" ("票價", "退票金額", "退票"))"));
    // The pickers once sorted by the date's text as they showed it. Upgrade goes by the index's name: its
    // expression over the text, which a date column of the server cannot hold, is left out here.
    db.execute(
        QStringLiteral(R"(CREATE INDEX "ix_售票_乘車日期文字" ON "O_售票紀錄" ("乘車日期", "車票編號"))"));
    schema::Upgrade(db);
    schema::Upgrade(db);
    const QStringList after = salesIndexes(db);
    for (const QString& name : added) {
        EXPECT_TRUE(after.contains(name)) << name.toStdString();
    }
    EXPECT_FALSE(after.contains(QStringLiteral("ix_售票_購票日期")));
    EXPECT_FALSE(after.contains(QStringLiteral("ix_售票_乘車日期文字")));
    EXPECT_FALSE(after.contains(QStringLiteral("ix_售票_金額")));
    TestEnv fresh(TestEnv::Data::Empty);
    EXPECT_EQ(after.join(QLatin1Char(' ')).toStdString(),
              salesIndexes(fresh.db()).join(QLatin1Char(' ')).toStdString())
        << "the indexes of a database made by this version";
}

// A database made before the day totals were kept, or while triggers kept them, with sales in it:
// upgrading makes the table in this version's form, counts it from the stored sales and leaves no
// trigger on the sales; from then on a sale stored as the checkout stores it counts once.
TEST(Schema, UpgradeFillsTheKeptDayTotalsFromTheStoredSales)
{
    for (const EarlierDayTotals form : {EarlierDayTotals::None, EarlierDayTotals::KeptByTrigger}) {
        SCOPED_TRACE(form == EarlierDayTotals::None ? "no totals" : "totals kept by a trigger");
        TestEnv env;
        Database& db = env.db();
        makeEarlierDayTotals(db, form);
        // Whatever kept the earlier totals keeps these.
        const auto sale = [&](const QString& ticket, const QString& soldAt, int price, const QVariant& fee) {
            StoredSale s = bareSale(ticket);
            s.soldAt = soldAt;
            s.rideDate = QStringLiteral("2026-12-20");
            s.line = 1;
            s.train = 5;
            s.carriageClass = 2;
            s.price = price;
            s.transaction = QStringLiteral("X0000041");
            s.refunded = fee.isValid();
            s.fee = fee;
            s.keepDayTotals = false;
            storeSale(db, s);
        };
        sale(QStringLiteral("A0000001"), QStringLiteral("2026-12-18 09:00:00"), 100, QVariant());
        sale(QStringLiteral("A0000002"), QStringLiteral("2026-12-18 10:00:00"), 200, 30);
        sale(QStringLiteral("A0000003"), QStringLiteral("2026-12-19 10:00:00"), 400, QVariant());

        EXPECT_TRUE(schema::Upgrade(db).join(QLatin1Char(' ')).contains(QStringLiteral("O_每日售票統計")));
        EXPECT_EQ(salesTriggerCount(db), 0);
        EXPECT_EQ(keptDayTotals(db), (QStringList{QStringLiteral("2026-12-18|1|100|1|30"),
                                                  QStringLiteral("2026-12-19|1|400|0|0")}));
        if (db.engine() == Engine::Server) {
            EXPECT_EQ(db.scalar(QStringLiteral(R"(SELECT nextval('"s_交易編號"'))")).toInt(), 42)
                << "the transaction numbers go on after the stored ones";
        }

        Transaction t(db);
        sale(QStringLiteral("A0000004"), QStringLiteral("2026-12-19 11:00:00"), 50, QVariant());
        db.executeBatch(
            schema::AddToSalesDay(db, QDate(2026, 12, 19), QStringLiteral("A001"), {1, 50, 0, 0}));
        t.commit();
        EXPECT_FALSE(schema::Upgrade(db).join(QLatin1Char(' ')).contains(QStringLiteral("O_每日售票統計")));
        EXPECT_EQ(keptDayTotals(db), (QStringList{QStringLiteral("2026-12-18|1|100|1|30"),
                                                  QStringLiteral("2026-12-19|2|450|0|0")}));
        EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList());
    }
}

} // namespace
