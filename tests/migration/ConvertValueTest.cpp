/*
 * Checks how values from an old Jet database are converted for the columns of the new one, and
 * that the import's table list agrees with the schema. Small helpers build a stored value, an
 * empty value and a target column, and ConvertValue either accepts the pair and fills an output or
 * refuses it with a reason. The last test reads no old file: it creates a database and compares
 * its tables and columns with mdbimport::Tables in both directions.
 */
#include "OldOffice.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "migration/MdbImport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using mdbimport::Kind;

// Sets all the value fields whatever the type, so a case spells out just those it needs. The
// single field is real narrowed to float, so the length case starts from 0.1f and still expects
// 0.1.
JetValue stored(JetType type, qint64 integer = 0, double real = 0.0, const QString& text = QString())
{
    JetValue v;
    v.type = type;
    v.isNull = false;
    v.integer = integer;
    v.real = real;
    v.single = float(real);
    v.text = text;
    return v;
}

// Relies on a new JetValue being null from the start; stored is the helper that clears the flag.
JetValue empty(JetType type)
{
    JetValue v;
    v.type = type;
    return v;
}

mdbimport::TargetColumn column(Kind kind, QVariant fallback = {}, bool required = false)
{
    mdbimport::TargetColumn c;
    c.name = QStringLiteral("c");
    c.kind = kind;
    c.fallback = fallback;
    c.required = required;
    return c;
}

TEST(ConvertValue, OldValuesTakeTheNewColumnsForm)
{
    struct Case
    {
        const char* name;
        mdbimport::TargetColumn column;
        JetValue value;
        QVariant expected; // invalid: stored as no value
        const char* why;   // non-empty: refused with this reason
    };
    // Jet keeps currency as an integer scaled by 10,000: 1200000 is 120, 1205000 is 120.5, and
    // 30000000000000 is 3,000,000,000, beyond the 2,147,483,647 of a 32-bit integer. Dates are
    // days from 30 December 1899 with the time as a fraction, so 39800.5 is noon on 18 December
    // 2008.
    const Case cases[] = {
        {"currency fare", column(Kind::Amount), stored(JetType::Money, 1200000), 120, ""},
        {"fractional fare",
         column(Kind::Amount),
         stored(JetType::Money, 1205000),
         {},
         "120.5 is not a whole number"},
        {"fare beyond 32 bits",
         column(Kind::Amount),
         stored(JetType::Money, 30000000000000),
         {},
         "3000000000 is out of range"},
        {"whole double fare", column(Kind::Amount), stored(JetType::Double, 0, 350.0), 350, ""},
        {"long train number", column(Kind::Int32), stored(JetType::Int32, 211), 211, ""},
        {"code beyond 16 bits",
         column(Kind::Int16),
         stored(JetType::Int32, 40000),
         {},
         "40000 is out of range"},
        {"yes", column(Kind::YesNo), stored(JetType::Bool, 1), -1, ""},
        {"no", column(Kind::YesNo), stored(JetType::Bool, 0), 0, ""},
        {"yes kept as a number", column(Kind::YesNo), stored(JetType::Int16, 1), -1, ""},
        {"sale moment", column(Kind::Moment), stored(JetType::DateTime, 0, 39800.5),
         QDateTime(QDate(2008, 12, 18), QTime(12, 0)), ""},
        {"date-only refund moment", column(Kind::Moment), stored(JetType::DateTime, 0, 39800.0),
         QDateTime(QDate(2008, 12, 18), QTime(0, 0)), ""},
        {"travel date", column(Kind::Date), stored(JetType::DateTime, 0, 39800.0), QDate(2008, 12, 18), ""},
        {"travel date with a time",
         column(Kind::Date),
         stored(JetType::DateTime, 0, 39800.5),
         {},
         "2008/12/18 12:00:00 has a time of day; a travel date has none"},
        {"date out of range",
         column(Kind::Moment),
         stored(JetType::DateTime, 0, -700000.0),
         {},
         "-700000 is not a date Jet can hold"},
        {"single length", column(Kind::Length), stored(JetType::Single, 0, 0.1), 0.1, ""},
        {"text", column(Kind::Text), stored(JetType::Text, 0, 0, QStringLiteral("奮起湖")),
         QStringLiteral("奮起湖"), ""},
        {"memo into text", column(Kind::Text), stored(JetType::Memo, 0, 0, QStringLiteral("x")),
         QStringLiteral("x"), ""},
        {"empty text", column(Kind::Text), empty(JetType::Text), QStringLiteral(""), ""},
        {"empty required text stays empty", column(Kind::Text, {}, true), empty(JetType::Text), {}, ""},
        {"empty refund fee", column(Kind::Amount), empty(JetType::Money), {}, ""},
        {"empty seat takes its default", column(Kind::Int16, 0), empty(JetType::Int16), 0, ""},
        {"number into text", column(Kind::Text), stored(JetType::Int32, 5), {}, "is stored as Long Integer"},
        {"text into a number",
         column(Kind::Int16),
         stored(JetType::Text, 0, 0, QStringLiteral("5")),
         {},
         "is stored as Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant out;
        QString why;
        const bool ok = mdbimport::ConvertValue(c.column, c.value, out, why);
        // An empty reason stands for success, so one field of the case settles both the return
        // value and the text.
        EXPECT_EQ(ok, *c.why == '\0');
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        // An invalid expected value skips the comparisons below. That covers the refused cases and
        // also the accepted ones that store no value, such as the empty refund fee.
        EXPECT_EQ(out.isValid(), c.expected.isValid());
        if (c.expected.typeId() == QMetaType::QDate || c.expected.typeId() == QMetaType::QDateTime) {
            // Days and moments are written as dates, which each engine stores in its own way.
            EXPECT_EQ(out.typeId(), c.expected.typeId());
            EXPECT_EQ(out, c.expected);
        } else if (c.expected.isValid()) {
            // Compared as text, so the integer width of the output does not matter.
            EXPECT_EQ(out.toString(), c.expected.toString());
        }
    }
}

TEST(ConvertValue, UndecodableTextAndDamagedValuesAreRefused)
{
    JetValue v = stored(JetType::Text, 0, 0, QStringLiteral("A?"));
    // The type suits the column, so this flag alone causes the refusal.
    v.intact = false;
    QVariant out;
    QString why;
    EXPECT_FALSE(mdbimport::ConvertValue(column(Kind::Text), v, out, why));
    EXPECT_EQ(why, QStringLiteral("holds a character that cannot be converted (A?)"));

    // As currency this is 0.0005, which is not a whole number either. The expected reason shows
    // that damage is reported ahead of that.
    JetValue cut = stored(JetType::Money, 5);
    cut.damaged = true;
    EXPECT_FALSE(mdbimport::ConvertValue(column(Kind::Amount), cut, out, why));
    EXPECT_EQ(why, QStringLiteral("holds a damaged value; compact and repair the file in Access"));
}

// The import's column list must stay the schema's: a column added to the schema and forgotten here
// would silently stay empty after every import.
TEST(ImportTables, CoverEveryColumnOfTheSchemasTables)
{
    QTemporaryDir dir;
    // Declared after the temporary folder and so destroyed first, which closes the database before
    // the folder is removed.
    auto db = Database::open(ConnectionString{dir.filePath(QStringLiteral("s.mdb")), QStringLiteral("pw")},
                             Database::OpenMode::Create);
    schema::Create(*db, false);
    QStringList tables;
    // One direction: each imported table must have the same column names as the schema. The names
    // gathered here serve the opposite check below, which finds schema tables the import leaves
    // out.
    for (const mdbimport::TargetTable& t : mdbimport::Tables()) {
        tables << t.name;
        QStringList names;
        for (const mdbimport::TargetColumn& c : t.columns) {
            names << c.name;
        }
        // By name: the file keeps a table's columns in an order of its own where it reads faster.
        QStringList schemaNames = db->columnNames(t.name);
        names.sort();
        schemaNames.sort();
        EXPECT_EQ(names, schemaNames) << t.name.toStdString();
    }
    // The day totals are counted from the imported sales, not read from the old file.
    for (const QString& t : db->tableNames()) {
        // Names beginning with sqlite_ are reserved for SQLite's internal tables.
        if (!t.startsWith(QLatin1String("V_")) && !t.startsWith(QLatin1String("sqlite_")) &&
            t != schema::SalesDaysTable()) {
            EXPECT_TRUE(tables.contains(t)) << t.toStdString() << " is not imported";
        }
    }
}

} // namespace
