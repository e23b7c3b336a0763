#include "data/CopyDb.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Schema.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A reserved seat of carriage 1 on train 5.
void storeSeatSale(Database& db, const QString& ticket, const QDateTime& soldAt, const QDate& rideDate,
                   int seat)
{
    StoredSale sale = bareSale(ticket);
    sale.soldAt = soldAt;
    sale.rideDate = rideDate;
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 1;
    sale.carriage = 1;
    sale.seat = seat;
    sale.price = 196;
    sale.transaction = QStringLiteral("X0000001");
    sale.keepDayTotals = false;
    storeSale(db, sale);
}

QMap<QString, qint64> counts(const QList<copydb::TableCount>& list)
{
    QMap<QString, qint64> m;
    for (const auto& c : list) {
        m[c.table] = c.rows;
    }
    return m;
}

QStringList sales(Database& db)
{
    QStringList rows;
    Query q(
        db,
        QStringLiteral(
            R"(SELECT "車票編號", "購票日期", "乘車日期", "座位編號", "票價" FROM "O_售票紀錄" ORDER BY "車票編號")"));
    while (q.next()) {
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

// An office moves with every row: into an empty installation of the same engine, and on a server run
// also from the server into an encrypted file and back.
TEST(CopyDb, EveryTableArrivesWholeAndATargetWithDataIsRefused)
{
    TestEnv from;
    for (int i = 1; i <= 3; ++i) {
        storeSeatSale(from.db(), QStringLiteral("A000000%1").arg(i),
                      QDateTime(QDate(2026, 12, 18), QTime(9, i)), QDate(2026, 12, 20), i);
    }
    TestEnv to(TestEnv::Data::Empty);
    const auto copied = counts(copydb::Copy(from.db(), to.db()));
    EXPECT_EQ(copied.value(QStringLiteral("O_售票紀錄")), 3);
    EXPECT_EQ(copied.value(QStringLiteral("B_車站代碼表")),
              from.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_車站代碼表")")).toLongLong());
    EXPECT_GT(copied.value(QStringLiteral("DetailLabelFormat")), 0);
    EXPECT_EQ(sales(to.db()), sales(from.db()));
    // The day totals are the target's own count of the copied sales, once: one day of three sales.
    EXPECT_EQ(copied.value(QStringLiteral("O_每日售票統計")), 1);
    EXPECT_EQ(keptDayTotals(to.db()), QStringList{QStringLiteral("2026-12-18|3|588|0|0")});
    EXPECT_EQ(to.db().columnNames(QStringLiteral("V_票價交叉檢視表1")).size(),
              from.db().columnNames(QStringLiteral("V_票價交叉檢視表1")).size());

    // A second copy finds the target's tables full and changes nothing.
    EXPECT_THROW(copydb::Copy(from.db(), to.db()), QrlError);
    EXPECT_EQ(to.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(), 3);
    EXPECT_EQ(to.db().transactionDepth(), 0);

    if (TestEnv::onServer()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("copy.mdb"));
        schema::CreateDatabaseFile(file, TestEnv::password(), false);
        auto fallback = Database::open(ConnectionString(file, TestEnv::password()));
        EXPECT_EQ(counts(copydb::Copy(from.db(), *fallback)), copied);
        EXPECT_EQ(sales(*fallback), sales(from.db()));
        EXPECT_EQ(keptDayTotals(*fallback), keptDayTotals(to.db()));
        // The server's dates arrive in the file in its own stored form.
        EXPECT_EQ(
            fallback
                ->scalar(QStringLiteral(
                    R"(SELECT "購票日期" || '|' || "乘車日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')"))
                .toString(),
            QStringLiteral("2026-12-18 09:01:00|2026-12-20"));
        EXPECT_EQ(fallback->scalar(
                      QStringLiteral(R"(SELECT "購票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')")),
                  QVariant(QDateTime(QDate(2026, 12, 18), QTime(9, 1))));
    }
}

// The formats in the order they were stored: the designer's list.
std::string storedOrder(Database& db)
{
    QStringList ids;
    Query q(db, QStringLiteral(R"(SELECT "LabelID" FROM "HeadLabelFormat" ORDER BY rowid)"));
    while (q.next()) {
        ids << q.value(0).toString();
    }
    return ids.join(QLatin1Char(' ')).toStdString();
}

// Rows keep the order they were stored in through an edit and a copy to either engine: on a server run
// from the server into a file and from that file onto the server again.
TEST(CopyDb, RowsKeepTheOrderTheyWereStoredIn)
{
    TestEnv from;
    for (const char* id : {"Z9", "A1"}) {
        from.db().execute(
            QStringLiteral(R"(INSERT INTO "HeadLabelFormat" ("LabelID", "LabelName") VALUES (?, ?))"),
            {QString::fromUtf8(id), QStringLiteral("新格式")});
    }
    for (const char* id : {"T01", "Z9"}) {
        from.db().execute(
            QStringLiteral(R"(UPDATE "HeadLabelFormat" SET "LabelName" = '改過' WHERE "LabelID" = ?)"),
            {QString::fromUtf8(id)});
    }
    const std::string stored = "T01 Z9 A1";
    ASSERT_EQ(storedOrder(from.db()), stored);
    TestEnv to(TestEnv::Data::Empty);
    copydb::Copy(from.db(), to.db());
    EXPECT_EQ(storedOrder(to.db()), stored);

    if (TestEnv::onServer()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("copy.mdb"));
        schema::CreateDatabaseFile(file, TestEnv::password(), false);
        auto fallback = Database::open(ConnectionString(file, TestEnv::password()));
        copydb::Copy(from.db(), *fallback);
        EXPECT_EQ(storedOrder(*fallback), stored);
        TestEnv back(TestEnv::Data::Empty);
        copydb::Copy(*fallback, back.db());
        EXPECT_EQ(storedOrder(back.db()), stored);

        // A server an earlier version made, not yet upgraded, still moves whole.
        from.db().execute(QStringLiteral(R"(ALTER TABLE "HeadLabelFormat" DROP COLUMN rowid)"));
        TestEnv again(TestEnv::Data::Empty);
        EXPECT_EQ(counts(copydb::Copy(from.db(), again.db())).value(QStringLiteral("HeadLabelFormat")), 3);
    }
}

// The sales table as files of earlier versions hold it: rows numbered by a rowid, the ticket number a
// key beside them. The same columns, indexes and triggers.
void storeSalesWithRowid(Database& db)
{
    const QString table = QStringLiteral("O_售票紀錄");
    QString create =
        db.scalar(
              QStringLiteral(R"(SELECT "sql" FROM "sqlite_master" WHERE "type" = 'table' AND "name" = ?)"),
              {table})
            .toString();
    create.remove(QRegularExpression(QStringLiteral(R"(\s*WITHOUT ROWID\s*$)")));
    QStringList dependants;
    {
        Query q(
            db,
            QStringLiteral(
                R"(SELECT "sql" FROM "sqlite_master" WHERE "tbl_name" = ? AND "type" IN ('index', 'trigger') AND "sql" IS NOT NULL)"),
            {table});
        while (q.next()) {
            dependants << q.value(0).toString();
        }
    }
    Transaction t(db);
    db.execute(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    db.executeScript(create);
    for (const QString& sql : dependants) {
        db.executeScript(sql);
    }
    t.commit();
}

// The sales in the order the file keeps them.
QStringList salesInStoredOrder(Database& db)
{
    QStringList tickets;
    Query q(db, QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄" ORDER BY %1)")
                    .arg(schema::StoredOrder(db, QStringLiteral("O_售票紀錄"))));
    while (q.next()) {
        tickets << q.value(0).toString();
    }
    return tickets;
}

// New files keep the sales by their ticket number; a file made before keeps its rowid table through
// an upgrade, and moves whole into a new file by a copy.
TEST(CopyDb, AnEarlierFileKeepsItsSalesTableAndMovesIntoTheKeyedOne)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "files only";
    }
    QTemporaryDir dir;
    const QString oldPath = dir.filePath(QStringLiteral("old.mdb"));
    const QString newPath = dir.filePath(QStringLiteral("new.mdb"));
    schema::CreateDatabaseFile(oldPath, TestEnv::password(), false);
    schema::CreateDatabaseFile(newPath, TestEnv::password(), false);
    auto old = Database::open(ConnectionString(oldPath, TestEnv::password()));
    auto made = Database::open(ConnectionString(newPath, TestEnv::password()));
    const QString table = QStringLiteral("O_售票紀錄");
    EXPECT_EQ(schema::StoredOrder(*made, table), QStringLiteral(R"("車票編號")"));
    EXPECT_EQ(schema::Upgrade(*made), QStringList()) << "a new file has nothing to gain";

    storeSalesWithRowid(*old);
    ASSERT_EQ(schema::StoredOrder(*old, table), QStringLiteral("rowid"));
    for (const int i : {3, 1, 2}) {
        storeSeatSale(*old, QStringLiteral("A000000%1").arg(i), QDateTime(QDate(2026, 12, 18), QTime(9, i)),
                      QDate(2026, 12, 20), i);
    }
    // Counted as the checkout keeps them.
    schema::FillSalesDays(*old);
    EXPECT_EQ(schema::Upgrade(*old), QStringList());
    EXPECT_EQ(schema::StoredOrder(*old, table), QStringLiteral("rowid")) << "not rebuilt";
    EXPECT_EQ(salesInStoredOrder(*old), (QStringList{"A0000003", "A0000001", "A0000002"}));

    EXPECT_EQ(counts(copydb::Copy(*old, *made)).value(table), 3);
    EXPECT_EQ(sales(*made), sales(*old));
    EXPECT_EQ(keptDayTotals(*made), keptDayTotals(*old));
    EXPECT_EQ(salesInStoredOrder(*made), (QStringList{"A0000001", "A0000002", "A0000003"}));
    // The database still refuses a second live sale of a reserved seat.
    EXPECT_THROW(storeSeatSale(*made, QStringLiteral("A0000009"),
                               QDateTime(QDate(2026, 12, 18), QTime(10, 0)), QDate(2026, 12, 20), 1),
                 QrlError);
}

} // namespace
