/*
 * Exercises the database layer against a real file: opening with a password, wording of errors,
 * storing and reading values, nested transactions, the one-seat-one-sale rule, identifier checks
 * and index use. Tests that need the program's schema build their own TestEnv, so rows written in
 * one are not counted on by another. Sales go in through one shared INSERT whose parameters supply
 * just the parts that vary. Refusals are expected as QrlError; where a test catches it by hand,
 * ADD_FAILURE after the call reports a statement that wrongly succeeded.
 */
#include "data/Database.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Schema.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The six parameters are, in order, ticket number, time of sale, ride date, class, carriage and
// seat. The train is fixed at 5, so two inserts with the same ride date, class, carriage and seat
// describe the same place on the same train.
const QString kInsertSale = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
       "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號") VALUES (?, ?, ?, 1, 5, 'A001', 'A010', ?, ?, ?, 1, 0, 196, 'X0000001'))");

TEST(Database, FileIsEncryptedAndNeedsItsPassword)
{
    TestEnv env;
    QFile f(env.databasePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with this text in its 16-byte header, so finding it would mean
    // the pages were written unencrypted.
    EXPECT_FALSE(f.read(16).startsWith("SQLite format 3"));
    f.close();

    for (const QString& wrong : {QString(), QStringLiteral("5283705926x")}) {
        try {
            Database::open(ConnectionString{env.databasePath(), wrong});
            ADD_FAILURE() << "opened with password '" << wrong.toStdString() << "'";
        } catch (const QrlError& e) {
            // The message must not give away the right password, which differs from the one just
            // tried.
            EXPECT_FALSE(e.description().contains(TestEnv::password()));
        }
    }
    // Reading a known station row shows that the right password yields usable data, not merely an
    // open handle.
    auto db = Database::open(ConnectionString{env.databasePath(), TestEnv::password()});
    EXPECT_EQ(db->scalar(QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"),
                         {QStringLiteral("A010")})
                  .toString(),
              QStringLiteral("翠嶺"));
}

// A statement the engine refuses is told as the program's other failures are, on either engine: in the
// program's words with the engine's one sentence, never its own report lines.
TEST(Database, ARefusedStatementIsToldInTheProgramsWords)
{
    TestEnv env;
    // One statement names a table that does not exist; the other names an existing table but drops
    // it as a view.
    for (const QString& sql :
         {QStringLiteral(R"(SELECT 1 FROM "無此表")"), QStringLiteral(R"(DROP VIEW "B_車站代碼表")")}) {
        try {
            env.db().execute(sql);
            ADD_FAILURE() << sql.toStdString();
        } catch (const QrlError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("資料庫作業失敗（")))
                << e.description().toStdString();
            // A line break would mean a multi-line engine report was passed through.
            EXPECT_FALSE(e.description().contains(QLatin1Char('\n'))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("ERROR"))) << e.description().toStdString();
        }
    }
}

// A write a rule of the table refuses says which rule, in the program's words and on either engine: a
// missing value is not told as a repeated one, and the engine's own sentence never reaches the clerk.
TEST(Database, ARefusedWriteSaysWhichRuleItBroke)
{
    TestEnv env;
    Database& db = env.db();
    // Each column carries a different rule, and each case below breaks exactly one of them, so the
    // message can be tied to that rule.
    db.execute(QStringLiteral(
        R"(CREATE TABLE "t_規則" ("代碼" varchar(4) NOT NULL, "張數" integer CHECK ("張數" > 0),
        "名稱" varchar(8) UNIQUE))"));
    // This row holds the name '一' that the third case repeats.
    db.execute(QStringLiteral(R"(INSERT INTO "t_規則" VALUES ('A', 1, '一'))"));
    const struct
    {
        QString values;
        QString told;
        QString names;
        // A repeated value alone is reported as UniqueKey; the missing and the out-of-range value
        // come back as Other, so code that reacts to duplicates does not react to them.
        QrlError::Kind kind;
    } cases[] = {
        {QStringLiteral("NULL, 1, '二'"), QStringLiteral("必要的資料沒有填入"), QStringLiteral("代碼"),
         QrlError::Kind::Other},
        {QStringLiteral("'B', 0, '三'"), QStringLiteral("資料不符合資料庫的規定"), QString(),
         QrlError::Kind::Other},
        {QStringLiteral("'C', 1, '一'"), QStringLiteral("重複"), QString(), QrlError::Kind::UniqueKey},
    };
    for (const auto& c : cases) {
        try {
            db.execute(QStringLiteral(R"(INSERT INTO "t_規則" VALUES (%1))").arg(c.values));
            ADD_FAILURE() << c.values.toStdString();
        } catch (const QrlError& e) {
            const std::string text = e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.told)) << c.values.toStdString() << ": " << text;
            EXPECT_TRUE(e.description().contains(c.names)) << text;
            EXPECT_EQ(e.kind(), c.kind) << text;
            // Fragments of the engines' English messages, matched without regard to case.
            for (const char* english : {"constraint", "violates", "failed", "Key ", "null value"}) {
                EXPECT_FALSE(e.description().contains(QLatin1String(english), Qt::CaseInsensitive)) << text;
            }
        }
    }
}

TEST(Database, MissingAndDamagedFilesAreRefused)
{
    QTemporaryDir dir;
    EXPECT_THROW(
        Database::open(ConnectionString{dir.filePath(QStringLiteral("none.mdb")), QStringLiteral("pw")}),
        QrlError);
    // SQLite can create a missing file when opening it; a mistyped path must not leave a new,
    // empty database behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.mdb"))));

    QFile junk(dir.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file needs content, because SQLite takes a zero-length file for a new, empty database.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    EXPECT_THROW(Database::open(ConnectionString{junk.fileName(), QStringLiteral("pw")}), QrlError);
}

TEST(Database, ValuesRoundTripWithNullsAndYesNo)
{
    TestEnv env;
    Database& db = env.db();
    db.execute(kInsertSale, {QStringLiteral("A0000001"), QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)),
                             QDate(2026, 12, 20), 1, 3, 7});
    db.execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = ?, "退票金額" = ? WHERE "車票編號" = ?)"),
               {true, QVariant(), QStringLiteral("A0000001")});
    Query q(db,
            QStringLiteral(R"(SELECT "購票日期", "乘車日期", "退票", "退票金額", "票價" FROM "O_售票紀錄")"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), QVariant(QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59))));
    EXPECT_EQ(q.value(QStringLiteral("乘車日期")), QVariant(QDate(2026, 12, 20)));
    // A bound true reads back as -1, so code should test for non-zero instead of comparing with 1.
    EXPECT_EQ(q.value(2).toLongLong(), -1);
    // An invalid QVariant is stored as NULL and comes back invalid.
    EXPECT_FALSE(q.value(3).isValid());
    // An unknown column name also gives an invalid value instead of an exception, so a misspelt
    // name looks just like a NULL.
    EXPECT_FALSE(q.value(QStringLiteral("no such column")).isValid());
    EXPECT_EQ(q.value(4).toInt(), 196);
    EXPECT_FALSE(q.next());
}

TEST(Database, NestedTransactionsRollBackInnerAndOuter)
{
    TestEnv env;
    Database& db = env.db();
    const QString count = QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")");
    db.begin();
    // Class 2 with carriage 0 and seat 0 keeps the reserved-seat rule out of this test, so the
    // counts depend on the transactions alone.
    db.execute(kInsertSale, {QStringLiteral("A0000001"), QDateTime(), QDate(2026, 12, 20), 2, 0, 0});
    db.begin();
    db.execute(kInsertSale, {QStringLiteral("A0000002"), QDateTime(), QDate(2026, 12, 20), 2, 0, 0});
    // Undoes the inner level only: A0000002 goes, A0000001 stays pending until the outer commit,
    // and the count is 1 before and after it.
    db.rollback();
    EXPECT_EQ(db.scalar(count).toInt(), 1);
    db.commit();
    EXPECT_EQ(db.scalar(count).toInt(), 1);
    {
        // Leaving the scope without commit() rolls back, so A0000003 is not stored.
        Transaction t(db);
        db.execute(kInsertSale, {QStringLiteral("A0000003"), QDateTime(), QDate(2026, 12, 20), 2, 0, 0});
    }
    EXPECT_EQ(db.scalar(count).toInt(), 1);
    EXPECT_EQ(db.transactionDepth(), 0);
}

TEST(Database, TheDatabaseRefusesASecondLiveSaleOfAReservedSeat)
{
    TestEnv env;
    Database& db = env.db();
    db.execute(kInsertSale, {QStringLiteral("A0000001"), QDateTime(), QDate(2026, 12, 20), 1, 3, 7});
    try {
        // Only the ticket number differs from the first sale, so the refusal comes from the seat
        // and not from the primary key.
        db.execute(kInsertSale, {QStringLiteral("A0000002"), QDateTime(), QDate(2026, 12, 20), 1, 3, 7});
        ADD_FAILURE() << "second sale of carriage 3 seat 7 stored";
    } catch (const QrlError& e) {
        EXPECT_TRUE(isUniqueKeyError(e)) << e.number();
    }
    // Once refunded, the seat can be sold again; class 2 tickets carry no seat.
    db.execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1 WHERE "車票編號" = 'A0000001')"));
    // A0000002 can be used again because its refused insert stored nothing.
    EXPECT_NO_THROW(
        db.execute(kInsertSale, {QStringLiteral("A0000002"), QDateTime(), QDate(2026, 12, 20), 1, 3, 7}));
    EXPECT_NO_THROW(
        db.execute(kInsertSale, {QStringLiteral("A0000003"), QDateTime(), QDate(2026, 12, 20), 2, 0, 0}));
    // Same date, train, carriage 0 and seat 0 as A0000003: it takes this second ticket to show
    // that class 2 is exempt.
    EXPECT_NO_THROW(
        db.execute(kInsertSale, {QStringLiteral("A0000004"), QDateTime(), QDate(2026, 12, 20), 2, 0, 0}));
}

TEST(Database, IdentifiersFromDataAreCheckedAgainstTheSchema)
{
    TestEnv env;
    Database& db = env.db();
    EXPECT_TRUE(db.hasTable(QStringLiteral("V_車票檢視表")));
    EXPECT_TRUE(db.hasColumn(QStringLiteral("V_車票檢視表"), QStringLiteral("起站名稱")));
    // A name carrying a quote and SQL is looked up as plain text and simply not found.
    EXPECT_FALSE(db.hasTable(QStringLiteral("O_售票紀錄\"; DROP TABLE \"O_售票紀錄")));
    EXPECT_TRUE(db.columnNames(QStringLiteral("x\" OR 1=1 --")).isEmpty());
    // An inner quote is doubled and the whole name wrapped, so a"b stays one identifier.
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

// The lookups the sale, the numbering and the day's report run on large tables use an index.
TEST(Database, HotQueriesUseIndexes)
{
    TestEnv env;
    struct Case
    {
        const char* name;
        QString sql;
        QVariantList params;
        // Text that must appear in the query plan; where it includes the column conditions, the
        // index must be searched by both date and train.
        const char* index;
    };
    // The ranges are half-open: 'A' up to but not including 'B' takes in the numbers starting with
    // A, and the 18th up to the 19th covers one whole day. Such ranges on the bare column can be
    // answered from an index. The free-seats case checks that the same index is still reached when
    // the query goes through V_日期車次餘位表.
    const Case cases[] = {
        {"seat sold",
         QStringLiteral(
             R"(SELECT "車票編號" FROM "O_售票紀錄" WHERE "乘車日期" = ? AND "車次" = ? AND "車廂編號" = ? AND "座位編號" = ? AND "退票" = 0)"),
         {QDate(2026, 12, 20), 5, 1, 1},
         "ix_售票_乘車日期_車次 (乘車日期=? AND 車次=?)"},
        {"ticket prefix",
         QStringLiteral(
             R"(SELECT MAX("車票編號") FROM "O_售票紀錄" WHERE "車票編號" >= ? AND "車票編號" < ?)"),
         {QStringLiteral("A"), QStringLiteral("B")},
         "O_售票紀錄 USING PRIMARY KEY"},
        {"day of sale",
         QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "購票日期" >= ? AND "購票日期" < ?)"),
         {QStringLiteral("2026-12-18"), QStringLiteral("2026-12-19")},
         "ix_售票_發售順序"},
        {"free seats",
         QStringLiteral(
             R"(SELECT "車廂編號", "座位編號" FROM "V_日期車次餘位表" WHERE "日期" = ? AND "車次" = ? AND "可劃位" <> 0)"),
         {QDate(2026, 12, 20), 5},
         "ix_售票_乘車日期_車次 (乘車日期=? AND 車次=?)"},
    };
    for (const Case& c : cases) {
        QString plan;
        Query q(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + c.sql, c.params);
        while (q.next()) {
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail; a plan may have several rows,
            // so they are joined before searching.
            plan += q.value(3).toString() + QLatin1Char('\n');
        }
        EXPECT_TRUE(plan.contains(QString::fromUtf8(c.index))) << c.name << ":\n" << plan.toStdString();
    }
}

} // namespace
