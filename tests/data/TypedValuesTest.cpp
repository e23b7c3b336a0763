/*
 * Writes dates, moments, flags and amounts through Database and reads them back, checking both the
 * QVariant type and the value on the file engine and the server engine. The first two tests fill a
 * fresh TestEnv with storeRows and query it with scalar. The last two each run on one engine and
 * skip on the other: they note the current column types, turn the date columns back into text,
 * insert text rows and then run schema::Upgrade. The noted types must be taken before that
 * rewrite, because they are what the upgraded schema is compared with.
 */
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <gtest/gtest.h>

namespace {

// The sale, the travel day and the refund fall on three different days, so a query that reads the
// wrong date column can't pass by chance. The odd seconds would show a time cut to minutes.
const QDateTime kSold(QDate(2026, 12, 18), QTime(10, 15, 30));
const QDate kTravel(2026, 12, 20);
// A moment at midnight stays a moment: it is not read as a day.
const QDateTime kRefunded(QDate(2026, 12, 19), QTime(0, 0));

// Seven values are bound, in this order: ticket number, sale moment, travel day, seat, refund
// flag, refund moment, refund amount. The fare is fixed at 196, so two rows sum to 392. Train 5
// and car 3 are the ones the free-seat query asks for later.
const QString kSale = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種", "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號", "退票", "退票日期", "退票金額")
       VALUES (?, ?, ?, 1, 5, 'A001', 'A010', 1, 3, ?, 1, 0, 196, 'X0000001', ?, ?, ?))");

// Stores two sales, one reprint and one day close. The tests depend on these exact counts: some
// queries read the reprint and the close without a WHERE, so a second row there would make their
// result ambiguous.
void storeRows(Database& db)
{
    // The flag is bound as the integer 0 here and as a bool in the next row, so both ways of
    // binding are covered. The empty QVariants store nulls.
    db.execute(kSale, {QStringLiteral("A0000001"), kSold, kTravel, 7, 0, QVariant(), QVariant()});
    // Sold one minute later, at 10:16:30, so a search for moments after kSold finds this row
    // alone. The bound true must read back as -1.
    db.execute(kSale, {QStringLiteral("A0000002"), kSold.addSecs(60), kTravel, 8, true, kRefunded, 20});
    db.execute(
        QStringLiteral(
            R"(INSERT INTO "O_補印紀錄" ("車票編號", "補印時間", "工作站", "補印原因") VALUES (?, ?, 'w1', 'jam'))"),
        {QStringLiteral("A0000001"), kSold.addSecs(3600)});
    // The figures are literals and are not counted from the sales above: they say one ticket sold
    // while two are stored. The tests read only the four date columns of this row. The start at
    // 23:59:59 the day before would show a moment that slipped by a second or a day.
    db.execute(
        QStringLiteral(
            R"(INSERT INTO "O_日結紀錄" ("日結日期", "日結時間", "工作站", "起算時間", "截止時間", "發售張數", "發售金額", )"
            R"("退票張數", "退還金額", "退票手續費", "應有現金", "實點現金", "差額") VALUES (?, ?, 'w1', ?, ?, 1, 196, 1, 176, 20, 20, 20, 0))"),
        {QDate(2026, 12, 18), QDateTime(QDate(2026, 12, 18), QTime(17, 0)),
         QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59)), QDateTime(QDate(2026, 12, 18), QTime(17, 0))});
}

struct Shape
{
    const char* name;
    const char* sql;
    // Compared by type as well as by value, so it has to be built with the exact type:
    // qlonglong(1), not 1. An invalid QVariant stands for null.
    QVariant expected;
};

// Every kind of column the program reads, from its tables and its views, reaches it with one type and
// one value whichever engine holds it.
TEST(TypedValues, EveryColumnShapeReadsAlikeOnEitherEngine)
{
    TestEnv env;
    Database& db = env.db();
    storeRows(db);
    // A yes/no is expected as -1 or 0 in a qlonglong, a measure such as 80.0 stays a double even
    // when it is whole, and a sum of amounts stays a qlonglong. The label and station rows come
    // with TestEnv's starting data, as storeRows doesn't write them.
    const Shape shapes[] = {
        {"moment of sale", R"(SELECT "購票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')", kSold},
        {"travel date", R"(SELECT "乘車日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')", kTravel},
        {"refund moment at midnight", R"(SELECT "退票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000002')",
         kRefunded},
        {"no refund moment", R"(SELECT "退票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')",
         QVariant()},
        {"yes/no stored true", R"(SELECT "退票" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000002')",
         qlonglong(-1)},
        {"yes/no stored false", R"(SELECT "退票" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')",
         qlonglong(0)},
        {"amount", R"(SELECT "票價" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')", qlonglong(196)},
        {"moment through the ticket view",
         R"(SELECT "購票日期" FROM "V_車票檢視表" WHERE "車票編號" = 'A0000001')", kSold},
        {"travel date through the ticket view",
         R"(SELECT "乘車日期" FROM "V_車票檢視表" WHERE "車票編號" = 'A0000001')", kTravel},
        {"refund flag through the ticket view",
         R"(SELECT "退票" FROM "V_車票檢視表" WHERE "車票編號" = 'A0000002')", qlonglong(-1)},
        {"reprint moment", R"(SELECT "補印時間" FROM "O_補印紀錄")", kSold.addSecs(3600)},
        {"closed day", R"(SELECT "日結日期" FROM "O_日結紀錄")", QDate(2026, 12, 18)},
        {"moment of a close", R"(SELECT "日結時間" FROM "O_日結紀錄")",
         QDateTime(QDate(2026, 12, 18), QTime(17, 0))},
        {"start of a close", R"(SELECT "起算時間" FROM "O_日結紀錄")",
         QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59))},
        {"end of a close", R"(SELECT "截止時間" FROM "O_日結紀錄")",
         QDateTime(QDate(2026, 12, 18), QTime(17, 0))},
        {"whole paper width", R"(SELECT "PaperWidth" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')", 80.0},
        {"item position",
         R"(SELECT "SetX" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 1)", 40.0},
        {"label count", R"(SELECT "LabelCols" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')", qlonglong(1)},
        {"bold flag",
         R"(SELECT "FontBold" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 1)",
         qlonglong(-1)},
        {"station on the main line", R"(SELECT "主線" FROM "B_車站代碼表" WHERE "車站代碼" = 'A001')",
         qlonglong(-1)},
        {"station off the branch line", R"(SELECT "雲峰線" FROM "B_車站代碼表" WHERE "車站代碼" = 'A001')",
         qlonglong(0)},
        {"a count", R"(SELECT COUNT(*) FROM "O_售票紀錄")", qlonglong(2)},
        {"a sum of amounts", R"(SELECT SUM("票價") FROM "O_售票紀錄")", qlonglong(392)},
        {"text", R"(SELECT "交易編號" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')",
         QStringLiteral("X0000001")},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const QVariant v = db.scalar(QString::fromUtf8(s.sql));
        // The type is checked on its own because QVariant compares numbers across types: a
        // qlonglong 80 equals a double 80.0, so the value check alone would miss a changed type.
        EXPECT_EQ(v.typeId(), s.expected.typeId()) << v.typeName();
        EXPECT_EQ(v, s.expected);
    }
}

// A bound day or moment finds the rows it names on either engine.
TEST(TypedValues, BoundDatesAndMomentsSelectTheirRows)
{
    TestEnv env;
    Database& db = env.db();
    storeRows(db);
    struct Bound
    {
        const char* name;
        const char* sql;
        QVariantList params;
        qlonglong rows;
    };
    // With sales at 10:15:30 and 10:16:30 on the 18th, the range from the 18th up to but not
    // including the 19th counts 2, equality with kSold counts 1 and later than kSold counts 1. The
    // range binds plain days against a column of moments, so a day has to compare as its midnight.
    const Bound cases[] = {
        {"a travel day", R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "乘車日期" = ?)", {kTravel}, 2},
        {"another travel day",
         R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "乘車日期" = ?)",
         {kTravel.addDays(1)},
         0},
        {"a day of sales as a range of moments",
         R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "購票日期" >= ? AND "購票日期" < ?)",
         {kSold.date(), kSold.date().addDays(1)},
         2},
        {"one moment", R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "購票日期" = ?)", {kSold}, 1},
        {"after a moment", R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "購票日期" > ?)", {kSold}, 1},
        {"a refund at midnight", R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "退票日期" = ?)", {kRefunded}, 1},
        {"no date bound is empty",
         R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "退票日期" IS NULL AND "車票編號" = ?)",
         {QStringLiteral("A0000001")},
         1},
        {"a closed day",
         R"(SELECT COUNT(*) FROM "O_日結紀錄" WHERE "日結日期" = ?)",
         {QDate(2026, 12, 18)},
         1},
    };
    for (const Bound& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db.scalar(QString::fromUtf8(c.sql), c.params).toLongLong(), c.rows);
    }
    // A day of the free-seat view (its horizon follows the database's own today) given back as it came.
    const QVariant horizonDay =
        db.scalar(QStringLiteral(R"(SELECT "日期" FROM "V_日期車次餘位表" WHERE "車次" = 5 AND "車廂編號" = 3
                                    AND "座位編號" = 7 AND "日期" <> ? ORDER BY "日期" LIMIT 1 OFFSET 40)"),
                  {kTravel});
    // Without a day the next query would bind a null and count 0, which would look like a fault in
    // the comparison. kTravel is left out above because the stored sales are for that day.
    ASSERT_TRUE(horizonDay.isValid());
    // The day is bound exactly as the view returned it, with no conversion in between. Both sales
    // are for kTravel, so seats 7, 8 and 9 are all free on this day and the count is 3.
    EXPECT_EQ(
        db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "V_日期車次餘位表" WHERE "日期" = ? AND "車次" = 5
                                          AND "可劃位" <> 0 AND "車廂編號" = 3 AND "座位編號" IN (7, 8, 9))"),
                  {horizonDay})
            .toLongLong(),
        3);
    // An invalid date is stored as no date.
    db.execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票日期" = ? WHERE "車票編號" = 'A0000002')"),
               {QDateTime()});
    // A QVariant that holds an invalid QDateTime is itself valid, so it must become null when it
    // is bound. The row held kRefunded before, so an update that did nothing would fail here too.
    EXPECT_FALSE(
        db.scalar(QStringLiteral(R"(SELECT "退票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000002')"))
            .isValid());
}

// The declared types of a file's date columns as its schema holds them.
QStringList declaredTypes(Database& db)
{
    // Each entry is a column name and its declared type, in table and column order, so two lists
    // are equal only if the same columns have the same types.
    QStringList types;
    for (const char* table : {"O_售票紀錄", "O_補印紀錄", "O_日結紀錄"}) {
        Query q(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(QString::fromUtf8(table))));
        while (q.next()) {
            const QString type = q.value(2).toString();
            // A column counts by its type or by its name. Once the types are rewritten to TEXT
            // only the name still finds it, and without that test the list would come back empty.
            if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")) ||
                q.value(1).toString().contains(QStringLiteral("日期")) ||
                q.value(1).toString().contains(QStringLiteral("時間"))) {
                types << q.value(1).toString() + QLatin1Char(' ') + type;
            }
        }
    }
    return types;
}

// A file made before dates were declared by type holds them in TEXT columns: it reads its dates as dates
// as it is, and an upgrade changes the declared types in place, keeping every row.
TEST(TypedValues, AnEarlierFileReadsItsDatesAsDatesAndIsDeclaredInPlace)
{
    TestEnv env;
    Database& db = env.db();
    if (db.engine() != Engine::File) {
        GTEST_SKIP() << "the file's declared types";
    }
    const QStringList typed = declaredTypes(db);
    // Opens a further connection to the same file, which reads the schema from disk and not from
    // what db has already loaded.
    const auto reopened = [&env] {
        return Database::open(ConnectionString{env.databasePath(), TestEnv::password()});
    };
    {
        // The file as earlier versions made it, changed by another connection as another program would.
        auto old = reopened();
        // Editing sqlite_master directly doesn't change the schema version. It is read here and
        // raised by one below, so that db notices the change and loads the schema again.
        const qlonglong version = old->scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
        old->executeScript(QStringLiteral("PRAGMA writable_schema = ON;"));
        // Only the declared type names in the CREATE TABLE texts change. The views and the stored
        // rows are left alone.
        old->execute(QStringLiteral(
            R"(UPDATE sqlite_master SET sql = replace(replace(sql, 'TIMESTAMP_TEXT', 'TEXT'), 'DATE_TEXT', 'TEXT') WHERE type = 'table')"));
        old->executeScript(
            QStringLiteral("PRAGMA schema_version = %1; PRAGMA writable_schema = OFF;").arg(version + 1));
    }
    // Read through db, not through the connection that made the change, so it also proves that db
    // has dropped its old schema.
    ASSERT_FALSE(declaredTypes(db).join(QLatin1Char(',')).contains(QLatin1String("_TEXT")));
    // Rows as earlier versions wrote them: ISO text.
    db.execute(QStringLiteral(
        R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "退票", "退票日期") VALUES ('A0000001', '2026-12-18 10:15:30', '2026-12-20', -1, '2026-12-19 00:00:00'))"));
    db.execute(QStringLiteral(
        R"(INSERT INTO "O_補印紀錄" VALUES ('A0000001', '2026-12-18 11:15:30', 'w1', 'jam'))"));
    const QString read =
        QStringLiteral(R"(SELECT s."購票日期", s."乘車日期", s."退票日期", b."補印時間", v."乘車日期"
        FROM "O_售票紀錄" s JOIN "O_補印紀錄" b ON b."車票編號" = s."車票編號" JOIN "V_車票檢視表" v ON v."車票編號" = s."車票編號")");
    // In the order of the SELECT list above. The last value is the travel day again, this time
    // through the ticket view.
    const QVariantList expected{kSold, kTravel, kRefunded, kSold.addSecs(3600), kTravel};
    // Reads the first row only. With no row it returns an empty list, which then fails the
    // comparison with expected.
    const auto values = [&] {
        QVariantList row;
        Query q(db, read);
        if (q.next()) {
            for (int c = 0; c < q.columnCount(); ++c) {
                row << q.value(c);
            }
        }
        return row;
    };
    EXPECT_EQ(values(), expected) << "as it is";

    const QStringList added = schema::Upgrade(db);
    EXPECT_TRUE(added.contains(QStringLiteral("O_售票紀錄.乘車日期 (date type)")))
        << added.join(QLatin1Char(',')).toStdString();
    // A new connection shows that the types were written to the file.
    EXPECT_EQ(declaredTypes(*reopened()), typed);
    EXPECT_EQ(values(), expected) << "upgraded";
    // Joining the columns in SQL yields plain text, so this sees the stored characters without the
    // reading of dates by type.
    EXPECT_EQ(
        db.scalar(QStringLiteral(R"(SELECT "購票日期" || '|' || "乘車日期" FROM "O_售票紀錄")")).toString(),
        QStringLiteral("2026-12-18 10:15:30|2026-12-20"))
        << "the stored text stays as it was";
    EXPECT_TRUE(db.integrityProblems(false).isEmpty());
    EXPECT_EQ(
        db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "乘車日期" = ?)"), {kTravel})
            .toInt(),
        1);
    EXPECT_TRUE(schema::Upgrade(db).isEmpty()) << "a second run changes nothing";
    EXPECT_TRUE(schema::Upgrade(*reopened()).isEmpty()) << "nor a run of another program";
}

// A server made before dates were typed keeps them as text; an upgrade turns each column into a date or
// a time stamp, or, when one stored text is no date, changes nothing at all.
TEST(TypedValues, AServerWithTextDatesIsConvertedWholeOrNotAtAll)
{
    TestEnv env;
    Database& db = env.db();
    if (db.engine() != Engine::Server) {
        GTEST_SKIP() << "the server's column types";
    }
    // Finds columns by type or by name, as declaredTypes does for a file, so they stay in the list
    // while they are text. The ordering makes two lists comparable.
    const auto columnTypes = [&db] {
        QStringList types;
        Query q(
            db,
            QStringLiteral(
                R"(SELECT table_name || '.' || column_name || ' ' || data_type FROM information_schema.columns
            WHERE table_schema = current_schema() AND table_name IN ('O_售票紀錄', 'O_補印紀錄', 'O_日結紀錄')
              AND (data_type LIKE 'date%' OR data_type LIKE 'timestamp%' OR column_name LIKE '%日期' OR column_name LIKE '%時間')
            ORDER BY 1)"));
        while (q.next()) {
            types << q.value(0).toString();
        }
        return types;
    };
    const QStringList typed = columnTypes();
    // The server as earlier versions made it: text dates, the ticket picker's index of the date's text,
    // no day totals.
    makeEarlierDayTotals(db, EarlierDayTotals::None);
    // The views go first because PostgreSQL refuses to change the type of a column that a view
    // uses. The index comes last because replace() needs the travel date to be text already.
    db.executeScript(QStringLiteral(R"(
        DROP VIEW "V_日期車次餘位表"; DROP VIEW "V_車票檢視表";
        ALTER TABLE "O_售票紀錄" ALTER COLUMN "購票日期" TYPE text COLLATE "C" USING to_char("購票日期", 'YYYY-MM-DD HH24:MI:SS'),
            ALTER COLUMN "乘車日期" TYPE text COLLATE "C" USING to_char("乘車日期", 'YYYY-MM-DD'),
            ALTER COLUMN "退票日期" TYPE text COLLATE "C" USING to_char("退票日期", 'YYYY-MM-DD HH24:MI:SS');
        ALTER TABLE "O_補印紀錄" ALTER COLUMN "補印時間" TYPE text COLLATE "C";
        ALTER TABLE "O_日結紀錄" ALTER COLUMN "日結日期" TYPE text COLLATE "C", ALTER COLUMN "日結時間" TYPE text COLLATE "C",
            ALTER COLUMN "起算時間" TYPE text COLLATE "C", ALTER COLUMN "截止時間" TYPE text COLLATE "C";
        CREATE INDEX "ix_售票_乘車日期文字" ON "O_售票紀錄" ((replace("乘車日期", '-', '/')), "車票編號");)"));
    // If the rewrite had changed nothing, the later comparisons with typed would prove nothing.
    ASSERT_NE(columnTypes(), typed);
    db.execute(QStringLiteral(
        R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "退票", "退票日期") VALUES ('A0000001', '2026-12-18 10:15:30', '2026-12-20', -1, '2026-12-19 00:00:00'))"));
    db.execute(QStringLiteral(
        R"(INSERT INTO "O_補印紀錄" ("車票編號", "補印時間", "工作站", "補印原因") VALUES ('A0000001', '2026-12-18 11:15:30', 'w1', 'jam'))"));
    const QString sold =
        QStringLiteral(R"(SELECT "購票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')");

    // One text that is no date: nothing changes, and the administrator is told which table holds it.
    db.execute(QStringLiteral(
        R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期") VALUES ('A0000002', 'yesterday noon', '2026-12-20'))"));
    // The row for A0000001 holds good dates and only A0000002 can't be converted, so this shows
    // that one bad text holds back the good rows as well.
    try {
        schema::Upgrade(db);
        ADD_FAILURE() << "a text that is no date was converted";
    } catch (const QrlError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("O_售票紀錄"))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("資料庫未變更")))
            << e.description().toStdString();
    }
    EXPECT_NE(columnTypes(), typed);
    EXPECT_EQ(db.scalar(sold), QVariant(kSold)) << "its text dates read as dates before the upgrade too";
    // The same column gives a QDateTime for one row and a QString for the other, depending on
    // whether the text is a date.
    EXPECT_EQ(
        db.scalar(QStringLiteral(R"(SELECT "購票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000002')")),
        QVariant(QStringLiteral("yesterday noon")))
        << "a text that is no date stays text";
    // The views dropped above must not have been created again by the failed run.
    EXPECT_FALSE(db.hasTable(QStringLiteral("V_車票檢視表"))) << "the views stay as they were too";

    // With the bad text replaced, the same database must upgrade in full, so the failed run left
    // nothing behind that blocks a second try.
    db.execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "購票日期" = '2026-12-18 10:16:30' WHERE "車票編號" = 'A0000002')"));
    const QStringList added = schema::Upgrade(db);
    EXPECT_TRUE(added.contains(QStringLiteral("O_售票紀錄.購票日期 (date type)")))
        << added.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(columnTypes(), typed);
    EXPECT_EQ(db.scalar(sold), QVariant(kSold));
    EXPECT_EQ(
        db.scalar(QStringLiteral(
            R"(SELECT "退票日期" FROM "V_車票檢視表" v JOIN "O_售票紀錄" s ON s."車票編號" = v."車票編號" WHERE v."車票編號" = 'A0000001')")),
        QVariant(kRefunded));
    EXPECT_EQ(db.scalar(QStringLiteral(R"(SELECT "補印時間" FROM "O_補印紀錄")")),
              QVariant(kSold.addSecs(3600)));
    // The index was built on the date's text and must be gone once the column is a date.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND "
                                          "indexname = 'ix_售票_乘車日期文字'"))
                     .isValid());
    // The views are back, and the day totals, counted from the sales.
    EXPECT_TRUE(db.scalar(QStringLiteral(R"(SELECT 1 FROM "V_日期車次餘位表" WHERE "可劃位" <> 0 LIMIT 1)"))
                    .isValid());
    EXPECT_EQ(salesTriggerCount(db), 0);
    // An empty list means that the day totals agree with the sales rows.
    EXPECT_EQ(schema::SalesDaysDisagreement(db), QStringList());
    EXPECT_TRUE(schema::Upgrade(db).isEmpty()) << "a second run changes nothing";
}

} // namespace
