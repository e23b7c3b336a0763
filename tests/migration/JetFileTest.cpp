/*
 * Checks that JetFile gives back the values stored in a Jet 4 file. One test reads sample files
 * found through mdbSamplesFolder; the other writes its own file with writeJet4 and reads that.
 * Both open the file, take a table by name and step through it with next(), which must succeed
 * before value() is asked for a column of the current row. Without the samples folder both are
 * skipped.
 */
#include "OldOffice.h"
#include "TestEnv.h"

#include "migration/JetFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace {

// Files made by Access itself: their rows as Access wrote them, read back from the stored bytes.
TEST(JetFile, ReadsFilesMadeByAccess)
{
    const QString samples = mdbSamplesFolder();
    if (samples.isEmpty()) {
        QRL_SKIP_MISSING("the Jet 4 sample files (set QRL_MDB_SAMPLES)");
    }
    QString allLatin1;
    for (int c = 1; c <= 255; ++c) {
        allLatin1 += QChar(char16_t(c));
    }
    struct Case
    {
        const char* file;
        const char* table;
        const char* column;
        QStringList texts;
        bool encoded;
    };
    // A password and encoding are separate things: the first file has a password but must not
    // report itself as encoded, and it opens although no password is passed.
    const Case cases[] = {
        {"V2000_with-password.mdb",
         "Table1",
         "Data",
         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")},
         false},
        {"db-enc.mdb", "Table1", "col1", {QStringLiteral("hello"), QStringLiteral("world")}, true},
        // The Greek is written with escapes: its accents are the polytonic ones, which editors tend to
        // normalise.
        {"testUnicodeCompV2003.mdb",
         "Table",
         "Unicode",
         {QStringLiteral("only ascii chars"), QStringLiteral("ääkkösiä"), QStringLiteral("Мир"),
          QStringLiteral("\u03f0\u03b1\u1f76 \u03c4\u1f79\u03c4' \u1f10\u03b3\u1f7c "
                         "\u039a\u1f7b\u03f0\u03bb\u03c9\u03c0\u03b1"),
          QStringLiteral("漢字仮名交じり文"), QStringLiteral("3L9\u001d52\u0002_AB(¥\u0005!!V"),
          QStringLiteral("ümlaut"), allLatin1},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = JetFile::open(QDir(samples).filePath(QString::fromLatin1(c.file)));
        EXPECT_EQ(file->isEncoded(), c.encoded);
        EXPECT_EQ(file->tableNames(), QStringList{QString::fromLatin1(c.table)});
        const auto table = file->table(QString::fromLatin1(c.table));
        const int text = table->columnIndex(QString::fromLatin1(c.column));
        const int id = table->columnIndex(QStringLiteral("id"));
        // Fatal, because a negative index cast to size_t below would reach far outside the column
        // list.
        ASSERT_GE(text, 0);
        ASSERT_GE(id, 0);
        EXPECT_EQ(table->columns()[size_t(id)].type, JetType::Int32);
        QStringList texts;
        // The ids run 1, 2, 3 in the order of reading, so this also shows that no row is skipped
        // or moved.
        qint64 expectedId = 1;
        while (table->next()) {
            const JetValue v = table->value(text);
            EXPECT_TRUE(v.intact && !v.damaged);
            EXPECT_EQ(table->value(id).integer, expectedId++);
            texts << v.text;
        }
        // Fatal, since the loop below indexes c.texts by the number of rows read.
        ASSERT_EQ(texts.size(), c.texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i], c.texts[i]) << "row " << i + 1;
        }
        // The row count the file itself declares must agree with the rows just read; the import
        // relies on that to notice lost rows.
        EXPECT_EQ(table->declaredRows(), c.texts.size());
    }
}

// A value that libmdb's own text form would bend: the extremes of currency and of dates, a null
// next to an empty text, yes and no.
TEST(JetFile, ReadsStoredValuesNotTheirTextForm)
{
    if (mdbSamplesFolder().isEmpty()) {
        QRL_SKIP_MISSING("the Jet 4 sample files (set QRL_MDB_SAMPLES)");
    }
    OldOffice office;
    // The money amounts below are given as text because a JSON number is a double, which cannot
    // hold all nineteen digits of 922337203685477.5807.
    OldTable t{QStringLiteral("Values"),
               {{QStringLiteral("Amount"), QStringLiteral("money")},
                {QStringLiteral("At"), QStringLiteral("datetime")},
                {QStringLiteral("Name"), QStringLiteral("text"), 20},
                {QStringLiteral("Flag"), QStringLiteral("bool")},
                {QStringLiteral("Small"), QStringLiteral("byte")},
                {QStringLiteral("Length"), QStringLiteral("float")}},
               {},
               {}};
    const QJsonValue null(QJsonValue::Null);
    t.rows << QJsonArray{QStringLiteral("922337203685477.5807"),
                         QStringLiteral("9999-12-31 23:59:59"),
                         QStringLiteral("𠮷"),
                         true,
                         255,
                         0.1}
           << QJsonArray{QStringLiteral("-922337203685477.5808"),
                         QStringLiteral("1899-12-29 06:00:00"),
                         QStringLiteral(""),
                         false,
                         0,
                         -2.5}
           << QJsonArray{null, null, null, false, null, null};
    office.tables << t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.mdb"));
    const QString error = writeJet4(office, path);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const auto file = JetFile::open(path);
    // The table was written as "Values": names are found without regard to case.
    const auto table = file->table(QStringLiteral("values"));

    ASSERT_TRUE(table->next());
    // Currency comes back as its stored integer of ten-thousandths, so 922337203685477.5807 is
    // exactly the largest qint64.
    EXPECT_EQ(table->value(0).integer, std::numeric_limits<qint64>::max());
    EXPECT_DOUBLE_EQ(table->value(1).real, 2958465.0 + 86399.0 / 86400.0);
    EXPECT_EQ(table->value(2).text, QStringLiteral("𠮷"));
    EXPECT_EQ(table->value(3).integer, 1);
    // A byte is unsigned; read as signed, 255 would be -1.
    EXPECT_EQ(table->value(4).integer, 255);
    // Compared with 0.1f, not 0.1: the column holds a single, and the two differ once widened to
    // double.
    EXPECT_EQ(table->value(5).single, 0.1f);

    ASSERT_TRUE(table->next());
    EXPECT_EQ(table->value(0).integer, std::numeric_limits<qint64>::min());
    EXPECT_DOUBLE_EQ(table->value(1).real, -1.25);
    // The empty text written in this row is expected back as null, while the zero byte further
    // down is a real value.
    EXPECT_TRUE(table->value(2).isNull);
    EXPECT_EQ(table->value(3).integer, 0);
    EXPECT_FALSE(table->value(4).isNull);

    ASSERT_TRUE(table->next());
    // Column 3 is left out because the row holds false there; a yes/no column has no null.
    for (int c : {0, 1, 2, 4, 5}) {
        EXPECT_TRUE(table->value(c).isNull) << c;
    }
    EXPECT_FALSE(table->value(3).isNull);
    EXPECT_FALSE(table->next());
}

} // namespace
