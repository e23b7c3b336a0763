/*
 * Checks the helpers that run one statement on the shared connection, the nesting of transactions,
 * the readers that turn a stored field into a number, text or yes/no, the successor of a text
 * prefix, and how stored dates are shown. Tests that need a database build a TestEnv and look at
 * the connection flag and transaction level in ctx.shared to see what state a call left behind.
 * Answers to error reports are queued before the call that fails, and the recorded prompts are
 * read back after it. The conversion checks run over tables of cases, mostly without a database.
 */
#include "data/modDB.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "core/StoredDate.h"
#include "data/modConn.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <functional>

#include <limits>
#include <utility>
#include <vector>

namespace {

const QString kName = QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");
// (A double-quoted unknown column would read as a text literal in this engine; an unknown table fails.)
const QString kBroken = QStringLiteral(R"(SELECT "車站名稱" FROM "no_such_table")");

TEST(GetStatementValue, ReadsTheFirstValueAndLeavesTheConnectionClosed)
{
    TestEnv env;
    AppContext& ctx = env.ctx();
    EXPECT_EQ(modDB::GetStatementValue(ctx, kName, {QStringLiteral("A017")}), QStringLiteral("雲峰"));
    EXPECT_FALSE(ctx.shared.bolConnOpen);
    // No row, an empty value, a typed value that holds quotes: all plain values, empty results.
    EXPECT_EQ(modDB::GetStatementValue(ctx, kName, {QStringLiteral("Z999")}), QString());
    // The text is bound to the ? as one station code, so nothing matches. Pasted into the SQL
    // instead, its quotes would end the literal and the OR would match every row, giving a name
    // back.
    EXPECT_EQ(modDB::GetStatementValue(ctx, kName, {QStringLiteral("A001' OR '1'='1")}), QString());
    EXPECT_EQ(modDB::GetStatementValue(ctx, QStringLiteral("SELECT NULL")), QString());
    EXPECT_FALSE(ctx.shared.bolConnOpen);
}

TEST(GetStatementValue, EmptyQueryOpensNothing)
{
    TestEnv env;
    AppContext& ctx = env.ctx();
    ctx.dbMain.reset(); // any attempt to open would fail and show a report
    EXPECT_EQ(modDB::GetStatementValue(ctx, QString()), QString());
    // -1 tells that no statement ran, as distinct from 0, which a statement that changed no row
    // also gives.
    EXPECT_EQ(modDB::ExecuteNoQuery(ctx, QString()), -1);
    EXPECT_FALSE(ctx.shared.bolConnOpen);
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST(GetStatementValue, AFailureIsReportedWithTheQueryAndRetriedUntilLeft)
{
    TestEnv env;
    // Answers are used up in order: 4 runs the query again, 3 gives up. Two retries and one leave
    // make the three prompts counted below.
    env.ui().expectErrorReport(4).expectErrorReport(4).expectErrorReport(3);
    EXPECT_EQ(modDB::GetStatementValue(env.ctx(), kBroken), QString());
    ASSERT_EQ(env.ui().prompts().size(), 3u);
    const QString report = env.ui().prompts().front().text;
    EXPECT_TRUE(report.startsWith(QStringLiteral("例外編號　　　　：")));
    // The source line names the engine in use, so the expected text depends on which one the tests
    // run against.
    const QString engine = TestEnv::onServer() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLCipher");
    EXPECT_TRUE(report.contains(QStringLiteral("例外來源　　　　：") + engine + QStringLiteral("\r\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("例外程序：\tmodDB.GetStatementValue\r\nSelectCommandText:") +
                                kBroken));
    // Leaving may keep the connection open; the next helper that closes it does.
    EXPECT_EQ(modDB::GetStatementValue(env.ctx(), kName, {QStringLiteral("A001")}), QStringLiteral("嵐谷"));
    EXPECT_FALSE(env.ctx().shared.bolConnOpen);
}

TEST(ExecuteNoQuery, CountsRowsAndAnswersFailuresByTheChoice)
{
    TestEnv env;
    AppContext& ctx = env.ctx();
    // The result is the number of rows changed: 23 seats carry carriage number 6.
    EXPECT_EQ(modDB::ExecuteNoQuery(
                  ctx, QStringLiteral(R"(UPDATE "B_列車座位表" SET "可劃位" = 0 WHERE "車廂編號" = ?)"), {6}),
              23);
    const QString bad = QStringLiteral(R"(UPDATE "no_table" SET x = 1)");
    // Answer 5 passes over the failure and yields 0, so a caller cannot tell it from an update
    // that matched nothing; answer 3 below yields -1.
    env.ui().expectErrorReport(5);
    EXPECT_EQ(modDB::ExecuteNoQuery(ctx, bad), 0);
    env.ui().expectErrorReport(3);
    EXPECT_EQ(modDB::ExecuteNoQuery(ctx, bad, {}, 0), -1);
    EXPECT_TRUE(env.ui().prompts().back().text.endsWith(
        QStringLiteral("例外程序：\tmodDB.ExecuteNoQuery\r\nStatement  :\t") + bad +
        QStringLiteral("\r\nOptions    :\t0")));
}

TEST(ModConn, TransactionsNeedAnOpenConnection)
{
    TestEnv env;
    AppContext& ctx = env.ctx();
    const QString count = QStringLiteral(R"(SELECT COUNT(*) FROM "M_系統版本")");
    // With the connection closed, both calls must do nothing: a level raised here would leave the
    // count wrong for the transactions opened further down.
    modConn::BeginTrans(ctx);
    EXPECT_EQ(ctx.shared.intTransLevel, 0);
    modConn::CommitTrans(ctx);

    EXPECT_TRUE(modConn::OpenConnection(ctx));
    // Opening an already open connection also answers true, so callers need not check the flag
    // first.
    EXPECT_TRUE(modConn::OpenConnection(ctx));
    modConn::BeginTrans(ctx);
    modConn::BeginTrans(ctx);
    EXPECT_EQ(ctx.shared.intTransLevel, 2);
    // Inserted at level 2, the row belongs to the inner transaction. The rollback discards it, and
    // the commit after it must not bring it back, so the count stays at the one row present from
    // the start.
    ctx.shared.cnnMain->execute(QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES ('x', 'y'))"));
    modConn::RollbackTrans(ctx);
    modConn::CommitTrans(ctx);
    EXPECT_EQ(ctx.shared.intTransLevel, 0);
    EXPECT_EQ(env.db().scalar(count).toInt(), 1);

    // Closing with a transaction open leaves nothing of it pending on the physical connection.
    modConn::BeginTrans(ctx);
    ctx.shared.cnnMain->execute(QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES ('x', 'y'))"));
    modConn::CloseConnection(ctx);
    EXPECT_FALSE(ctx.shared.bolConnOpen);
    // Depth is asked of the database itself, since resetting only the shared level would leave the
    // insert waiting there for a later commit.
    EXPECT_EQ(env.db().transactionDepth(), 0);
    EXPECT_EQ(env.db().scalar(count).toInt(), 1);
}

TEST(FieldReaders, NullSafeReadsOfEveryKind)
{
    const QVariant null;
    struct Case
    {
        const char* name;
        QVariant field;
        // -1 here marks a value the 16-bit reader must refuse, so a field that really reads as -1
        // cannot be a case in this table.
        qint16 integer;
        qint32 whole;
        float single;
        QString text;
    };
    // Text that is no number reads as 0 rather than failing, while a number out of range throws.
    // Rounding goes to the nearest whole, halves to the even one: 12.75 gives 13, 2.5 gives 2.
    // 100000 is past 32767, so only the wider readers take it.
    const Case cases[] = {
        {"null", null, 0, 0, 0.0f, QString()},
        {"text 12", QStringLiteral("12"), 12, 12, 12.0f, QStringLiteral("12")},
        {"text A1", QStringLiteral("A1"), 0, 0, 0.0f, QStringLiteral("A1")},
        {"blank text", QStringLiteral("  "), 0, 0, 0.0f, QStringLiteral("  ")},
        {"whole number", QVariant(qlonglong(-7)), -7, -7, -7.0f, QStringLiteral("-7")},
        {"half rounds to even", QVariant(2.5), 2, 2, 2.5f, QStringLiteral("2.5")},
        {"real", QVariant(12.75), 13, 13, 12.75f, QStringLiteral("12.75")},
        {"long only", QVariant(qlonglong(100000)), -1, 100000, 100000.0f, QStringLiteral("100000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.integer != -1) {
            EXPECT_EQ(modDB::FieldToInteger(c.field), c.integer);
        } else {
            EXPECT_THROW(modDB::FieldToInteger(c.field), QrlError);
        }
        EXPECT_EQ(modDB::FieldToLong(c.field), c.whole);
        EXPECT_FLOAT_EQ(modDB::FieldToSingle(c.field), c.single);
        EXPECT_EQ(modDB::FieldToString(c.field), c.text);
    }
    // One past the largest 32-bit value, 2147483648, must throw and not wrap round to a negative
    // number.
    EXPECT_THROW(modDB::FieldToLong(QVariant(qlonglong(std::numeric_limits<qint32>::max()) + 1)), QrlError);

    EXPECT_FALSE(modDB::FieldToBoolean(null));
    // Any of the tested numbers other than 0 is true, -1 as well as 1; text is matched without
    // regard to case.
    EXPECT_TRUE(modDB::FieldToBoolean(QVariant(qlonglong(-1))));
    EXPECT_TRUE(modDB::FieldToBoolean(QVariant(qlonglong(1))));
    EXPECT_FALSE(modDB::FieldToBoolean(QVariant(qlonglong(0))));
    EXPECT_TRUE(modDB::FieldToBoolean(QStringLiteral("True")));
    EXPECT_FALSE(modDB::FieldToBoolean(QStringLiteral("false")));
    EXPECT_THROW(modDB::FieldToBoolean(QStringLiteral("maybe")), QrlError);
}

// What is left of a refusal once the field's name and value are taken out: the program's own words.
bool ownWordsAreChinese(QString text, const QString& name, const QString& value)
{
    // Both may hold Latin letters of their own: the field SetX with the value 1e+39 would fail the
    // check through its X and its e, though neither is the program's wording.
    text.remove(name).remove(value);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return !text.contains(latin);
}

TEST(FieldReaders, RefusalsNameTheFieldInChinese)
{
    struct Case
    {
        const char* name;
        // The read is kept as a callable so that it throws inside the try below, not while the
        // table is being built.
        std::function<void()> read;
        QString field;
        QString value;
        int number;
    };
    const Case cases[] = {
        {"a whole number past 16 bits",
         [] { modDB::FieldToInteger(QVariant(40000), QStringLiteral("FontSize")); },
         QStringLiteral("FontSize"), QStringLiteral("40000"), 6},
        {"a text past 32 bits",
         [] { modDB::FieldToLong(QStringLiteral(" 3000000000"), QStringLiteral("實收金額")); },
         QStringLiteral("實收金額"), QStringLiteral("3000000000"), 6},
        {"a real past single precision", [] { modDB::FieldToSingle(QVariant(1e39), QStringLiteral("SetX")); },
         QStringLiteral("SetX"), QStringLiteral("1e+39"), 6},
        {"a text that is not yes/no",
         [] { modDB::FieldToBoolean(QStringLiteral("maybe"), QStringLiteral("FontBold")); },
         QStringLiteral("FontBold"), QStringLiteral("maybe"), 13},
        {"a field the caller did not name", [] { modDB::FieldToInteger(QVariant(-40000)); }, QString(),
         QStringLiteral("-40000"), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            ADD_FAILURE() << "not refused";
        } catch (const QrlError& e) {
            EXPECT_EQ(e.number(), c.number) << "the error trap tells overflow and type mismatch by number";
            // The unnamed field has no name to look for, but its message must still show the
            // value.
            if (!c.field.isEmpty()) {
                EXPECT_TRUE(e.description().contains(QStringLiteral("「") + c.field + QStringLiteral("」")))
                    << e.description().toStdString();
            }
            EXPECT_TRUE(e.description().contains(c.value)) << e.description().toStdString();
            EXPECT_TRUE(ownWordsAreChinese(e.description(), c.field, c.value))
                << e.description().toStdString();
        }
    }
}

TEST(PrefixSuccessor, TheLowestTextAfterEveryTextOfThePrefix)
{
    // The last character is raised by one code point, so A9 gives A: because the colon follows 9.
    // Surrogates are skipped, U+D7FF going to U+E000. The highest code point has no successor: it
    // is dropped and the character before it raised, and when none is left the result is empty,
    // meaning no upper bound.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("A"), QStringLiteral("B")},
        {QStringLiteral("A9"), QStringLiteral("A:")},
        {QStringLiteral("%"), QStringLiteral("&")},
        {QString(), QString()},
        {QString(QChar(0xD7FF)), QString(QChar(0xE000))},
        {QString(QChar(0xFFFF)), QString::fromUcs4(U"\U00010000")},
        {QString::fromUcs4(U"\U0010FFFF"), QString()},
        {QString::fromUcs4(U"A\U0010FFFF"), QStringLiteral("B")},
    };
    for (const auto& [prefix, successor] : cases) {
        EXPECT_EQ(modDB::PrefixSuccessor(prefix), successor) << prefix.toStdString();
    }
}

} // namespace

// Both engines' forms of a stored date show alike; anything else keeps its text.
TEST(StoredDates, OneDisplayFormForDatesFromEitherEngine)
{
    struct Case
    {
        const char* name;
        QVariant value;
        QString shown;
    };
    // Text is reshaped only if it is a real date: 2026-02-30 has the form but no such day exists,
    // so it stays as stored. A moment at midnight loses its time part and looks like a plain date.
    const Case cases[] = {
        {"a date", QDate(2026, 12, 20), QStringLiteral("2026/12/20")},
        {"a moment", QDateTime(QDate(2026, 12, 18), QTime(9, 5)), QStringLiteral("2026/12/18 09:05:00")},
        {"a moment at midnight", QDateTime(QDate(2026, 12, 18), QTime(0, 0)), QStringLiteral("2026/12/18")},
        {"ISO date text", QStringLiteral("2026-12-20"), QStringLiteral("2026/12/20")},
        {"ISO moment text", QStringLiteral("2026-12-18 09:05:00"), QStringLiteral("2026/12/18 09:05:00")},
        {"text shaped like a date that is none", QStringLiteral("2026-02-30"), QStringLiteral("2026-02-30")},
        {"a ticket number", QStringLiteral("A0000001"), QStringLiteral("A0000001")},
        {"a number", QVariant(qlonglong(120)), QStringLiteral("120")},
        {"null", QVariant(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredDate::displayText(c.value), c.shown) << c.name;
    }

    // The same forms must come out of rows read through a query, where the engine hands over the
    // dates as text.
    TestEnv env;
    const QList<QStringList> rows = modDB::ReadRowsAsText(
        env.db(), QStringLiteral("SELECT '2026-12-20', '2026-12-18 09:05:00', 'A001', 5"), {});
    // Stops the test here if no row came back, as rows[0] below would then be out of range.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("2026/12/20"), QStringLiteral("2026/12/18 09:05:00"),
                                    QStringLiteral("A001"), QStringLiteral("5")}));
}
