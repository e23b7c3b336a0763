/*
 * Runs the whole import, from an old Jet 4 file to the new database, and checks what arrives or
 * why nothing does. Most tests build an office with makeOffice, sometimes spoil it, write it with
 * writeJet4, and call Import or the qrl-admin command. Faults in the data come back in a Result
 * with its problems listed; a file that cannot be used at all throws QrlError. After a refusal the
 * tests look into the target folder, which must hold no database and no half-written file.
 * Successful imports are opened and compared with the rows the office was expected to become.
 */
#include "OldOffice.h"
#include "TestEnv.h"

#include "core/QrlError.h"
#include "core/StoredDate.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"
#include "migration/MdbImport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("import-5283705926");

// A macro and not a function, because a gtest skip leaves only the function it stands in; here it
// must end the test body itself. The do-while makes it one statement that takes a semicolon.
#define REQUIRE_GENERATOR()                                                                                  \
    do {                                                                                                     \
        if (mdbSamplesFolder().isEmpty()) {                                                                  \
            QRL_SKIP_MISSING("the Jet 4 sample files (set QRL_MDB_SAMPLES)");                                \
        }                                                                                                    \
    } while (0)

// Gives each test a temporary folder of its own: old files lie at its top and the new database
// goes into the office folder below. gtest builds a new fixture for every test, so nothing carries
// over between them, and the folder is deleted with the fixture.
class MdbImportTest : public ::testing::Test
{
  protected:
    QString oldPath(const QString& name = QStringLiteral("old.mdb")) const { return mDir.filePath(name); }
    QString newPath() const { return mDir.filePath(QStringLiteral("office/qrl.mdb")); }

    void SetUp() override { QDir().mkpath(mDir.filePath(QStringLiteral("office"))); }

    // Writes the office as a Jet 4 file, encoded if a key is given and plain if it is empty.
    // gtest's fatal failures end only the function they occur in, so a failed write marks the test
    // as failed while its caller runs on.
    void write(const OldOffice& office, const QString& path, const QString& key = QString())
    {
        const QString error = writeJet4(office, path, key);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // The files in the new database's folder: after a refused import there must be none.
    // The folder's files but its lock and the notes of those who held it, which hold no data.
    QStringList officeFiles() const
    {
        QStringList files = QDir(mDir.filePath(QStringLiteral("office"))).entryList(QDir::Files);
        // Only names beginning with qrl.lock are dropped. A temporary qrl.mdb.import-* file stays
        // in the list, so a test that expects an empty list also notices an import that did not
        // clean up.
        files.removeIf([](const QString& name) { return name.startsWith(QLatin1String("qrl.lock")); });
        return files;
    }

    QTemporaryDir mDir;
};

// Every table's rows, in the order they were read, against what the old office's rows must become.
void expectSameRows(Database& db, const OldOffice& office)
{
    // Goes through the target tables, not the old ones, so a table the old office lacks is checked
    // too: it must be empty.
    for (const mdbimport::TargetTable& t : mdbimport::Tables()) {
        QStringList names;
        // The columns are selected in the order of t.columns, so the same index c finds a column
        // in the query, in the target description and in the expected row.
        for (const mdbimport::TargetColumn& c : t.columns) {
            names << quoteIdentifier(c.name);
        }
        Query q(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                        .arg(names.join(QStringLiteral(", ")), quoteIdentifier(t.name),
                             schema::StoredOrder(db, t.name)));
        // The cast is needed because table() cannot be called on a const office; here it is used
        // only to look the table up.
        const OldTable* old = const_cast<OldOffice&>(office).table(t.name);
        const QList<QVariantList> expected = old ? old->expected : QList<QVariantList>();
        int row = 0;
        while (q.next()) {
            // Fatal, as expected.at(row) below needs the row to exist. Too few rows are caught
            // after the loop, where row holds the number read.
            ASSERT_LT(row, expected.size()) << t.name.toStdString() << " has more rows than the old file";
            for (int c = 0; c < int(t.columns.size()); ++c) {
                // A column old files never had holds its default.
                const QVariant want =
                    t.columns[size_t(c)].newInSchema ? t.columns[size_t(c)].fallback : expected.at(row).at(c);
                const QVariant got = q.value(c);
                // Presence is compared before the value: a missing value and an empty text both
                // turn into an empty string, so the text comparison below could not tell them
                // apart. An expected null is an invalid QVariant.
                EXPECT_EQ(want.isValid(), got.isValid() && !got.isNull())
                    << t.name.toStdString() << " row " << row + 1 << " "
                    << t.columns[size_t(c)].name.toStdString();
                if (got.typeId() == QMetaType::QDate || got.typeId() == QMetaType::QDateTime) {
                    // The old office's days and moments, written as their ISO text, arrive as dates.
                    EXPECT_EQ(StoredDate::asDate(want), got)
                        << t.name.toStdString() << " row " << row + 1 << " "
                        << t.columns[size_t(c)].name.toStdString();
                } else if (want.isValid()) {
                    // Compared as text, so that the integer types of the two sides need not match:
                    // an int 120 and a qint64 120 both give "120".
                    EXPECT_EQ(want.toString(), got.toString())
                        << t.name.toStdString() << " row " << row + 1 << " "
                        << t.columns[size_t(c)].name.toStdString();
                }
            }
            ++row;
        }
        EXPECT_EQ(row, expected.size()) << t.name.toStdString();
    }
}

TEST_F(MdbImportTest, PlainAndEncodedFilesArriveRowByRow)
{
    REQUIRE_GENERATOR();
    const OldOffice office = makeOffice(300);
    // The same office is imported twice, first from a plain file and then from one encoded with a
    // key. Import is not told the key, so it has to find it in the file.
    for (const QString& key : {QString(), QStringLiteral("5A3C9E17")}) {
        SCOPED_TRACE(key.isEmpty() ? "plain file" : "encoded file");
        // Import refuses to write over an existing database, so the first round's result must go
        // before the second.
        QFile::remove(newPath());
        write(office, oldPath(), key);
        const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
        ASSERT_TRUE(r.succeeded) << r.problems.join(QLatin1Char('\n')).toStdString();
        // The finished database must be the only file left, with no temporary one beside it.
        EXPECT_EQ(officeFiles(), QStringList{QStringLiteral("qrl.mdb")});
        auto db = Database::open(ConnectionString{newPath(), kPassword});
        expectSameRows(*db, office);
    }
}

// Texts kept as memos arrive whole wherever Jet put them: inside the row, on one long-value page, or on
// a chain of them; characters beyond the BMP arrive as themselves (libmdb's own text form makes them "??").
TEST_F(MdbImportTest, MemoTextsArriveWholeFromEveryPlaceJetKeepsThem)
{
    REQUIRE_GENERATOR();
    OldOffice office = makeOffice(5);
    OldTable* detail = office.table(QStringLiteral("DetailLabelFormat"));
    // Only the declared type changes; the column's other rows keep their short texts and are now
    // stored as memos as well.
    detail->columns[3].type = QStringLiteral("memo");
    // The sizes pick the place. The first text is a few characters. The second is 230 times 4
    // characters plus a surrogate pair, 922 units or 1844 bytes, which fits one 4096-byte page.
    // The third is 9001 units or 18002 bytes, more than four pages, so it needs a chain.
    const QString texts[] = {
        QStringLiteral("阿里山𠮷 inline"),
        QStringLiteral("中等長度").repeated(230) + QStringLiteral("𠮷"),
        QStringLiteral("長").repeated(9000) + QStringLiteral("尾"),
    };
    for (int i = 0; i < 3; ++i) {
        // rows is what goes into the old file and expected is what expectSameRows compares with; a
        // changed value must be put in both.
        detail->rows[i][3] = texts[i];
        detail->expected[i][3] = texts[i];
    }
    OldTable* stations = office.table(QStringLiteral("B_車站代碼表"));
    // An ordinary text column gets a character beyond the BMP too, so that this is not tested
    // through memos alone.
    stations->rows[18][1] = QStringLiteral("𠮷野");
    stations->expected[18][1] = QStringLiteral("𠮷野");
    write(office, oldPath());
    const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
    ASSERT_TRUE(r.succeeded) << r.problems.join(QLatin1Char('\n')).toStdString();
    auto db = Database::open(ConnectionString{newPath(), kPassword});
    expectSameRows(*db, office);
}

// The awkward values, spelled out as the office would read them in the new database.
TEST_F(MdbImportTest, AwkwardValuesArriveAsTheOfficeKnowsThem)
{
    REQUIRE_GENERATOR();
    write(makeOffice(300), oldPath(), QStringLiteral("5A3C9E17"));
    ASSERT_TRUE(mdbimport::Import(oldPath(), newPath(), kPassword).succeeded);
    auto db = Database::open(ConnectionString{newPath(), kPassword});
    struct Case
    {
        const char* name;
        const char* sql;
        const char* expected; // empty: no value
    };
    // Some queries join several values with ||, so one text checks them all. "8text" is a length
    // of 8 followed by the storage type text, and "-1-1" is two yes flags, each kept as -1. The
    // seat sold again counts 2 because the refunded sale stays in the table beside the new one.
    const Case cases[] = {
        {"a sale at the day's last second",
         R"(SELECT "購票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000007')", "2008-12-16 23:59:59"},
        {"an 8-character ticket number kept as text",
         R"(SELECT length("車票編號") || typeof("車票編號") FROM "O_售票紀錄" WHERE "車票編號" = 'A0000300')",
         "8text"},
        {"a refund's moment", R"(SELECT "退票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000003')",
         "2008-12-15 09:15:03"},
        {"a refund's fee", R"(SELECT "退票金額" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000003')", "13"},
        {"refunded as -1", R"(SELECT "退票" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000003')", "-1"},
        {"no refund date on a live sale",
         R"(SELECT "退票日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000004')", ""},
        {"a travel date without a time",
         R"(SELECT "乘車日期" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000133')", "2008-12-19"},
        {"class 2 with no seat stored in the old file",
         R"(SELECT "車廂編號" || '/' || "座位編號" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000012')", "0/0"},
        {"the seat sold again after its refund",
         R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "乘車日期" = '2008-12-18' AND "車次" = 214 AND "車廂編號" = 1 AND "座位編號" = 4)",
         "2"},
        {"a Chinese station name", R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = 'A008')",
         "奮起湖"},
        {"an English station name", R"(SELECT "車站英文名稱" FROM "B_車站代碼表" WHERE "車站代碼" = 'A011')",
         "Diyi Fendao"},
        {"a station on both lines",
         R"(SELECT "主線" || "雲峰線" FROM "B_車站代碼表" WHERE "車站代碼" = 'A017')", "-1-1"},
        {"a format item with every font flag",
         R"(SELECT "FontBold" || "FontUnderline" || "FontItalic" || "FontStrikeOut" FROM "DetailLabelFormat" WHERE "LabelID" = 'A4x2' AND "ItemNo" = 1)",
         "-1-1-1-1"},
        {"a fixed-text item",
         R"(SELECT "ColumnName" || '|' || "FormatText" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 1)",
         "|阿里山森林鐵路"},
        {"a single-precision margin", R"(SELECT "MarginTop" FROM "HeadLabelFormat" WHERE "LabelID" = 'A4x2')",
         "10.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant v = db->scalar(QString::fromUtf8(c.sql));
        // An empty expectation means the column is null, or that no value came back at all.
        if (*c.expected == '\0') {
            EXPECT_TRUE(!v.isValid() || v.isNull());
        } else {
            // A moment arrives as a date and time; its stored text is what the old office wrote.
            const QString text =
                v.typeId() == QMetaType::QDateTime ? StoredDate::momentText(v.toDateTime()) : v.toString();
            EXPECT_EQ(text, QString::fromUtf8(c.expected));
        }
    }
}

TEST_F(MdbImportTest, ReportNamesWhatWasLeftOutAndTheEmptyTimetable)
{
    REQUIRE_GENERATOR();
    OldOffice office = makeOffice(40);
    // A table with no place in the new database, holding one row. It must not stop the import, but
    // the last report line has to name it.
    OldTable clerks{QStringLiteral("B_售票員"), {{QStringLiteral("工號"), QStringLiteral("long")}}, {}, {}};
    clerks.rows << QJsonArray{1001};
    office.tables << clerks;
    write(office, oldPath(), QStringLiteral("1B2C3D4E"));
    const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
    ASSERT_TRUE(r.succeeded);
    const QStringList lines = mdbimport::ReportLines(r);
    // The lines are compared whole and in order: first one for each target table, then the notes
    // about the file as a whole. Columns that are left out are named on their table's line. The
    // sales come to 41 because makeOffice(40) yields one sale more than its argument.
    const QStringList expected = {
        QStringLiteral("B_車站代碼表: 19 rows read, 19 written"),
        QStringLiteral("B_車次表: 4 rows read, 4 written"),
        QStringLiteral("B_車票售價表: 138 rows read, 138 written"),
        QStringLiteral("B_列車座位表: 138 rows read, 138 written; left out: 說明"),
        QStringLiteral("B_列車時刻表: not in old files; left empty"),
        QStringLiteral("B_車種代碼表: 2 rows read, 2 written"),
        QStringLiteral("B_票別代碼表: 2 rows read, 2 written"),
        QStringLiteral("B_車程代碼表: 3 rows read, 3 written"),
        QStringLiteral("O_售票紀錄: 41 rows read, 41 written; left out: 售票員, 備註"),
        QStringLiteral("O_補印紀錄: not in old files; left empty"),
        QStringLiteral("O_日結紀錄: not in old files; left empty"),
        QStringLiteral("M_系統版本: 1 row read, 1 written"),
        QStringLiteral("HeadLabelFormat: 2 rows read, 2 written"),
        QStringLiteral("DetailLabelFormat: 11 rows read, 11 written"),
        QStringLiteral("the old file is encoded; it was read with the key it holds"),
        QStringLiteral("old tables the program does not use, left out: B_售票員"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MdbImportTest, ImportedSalesShowThroughTheTicketViewAndCrossViews)
{
    REQUIRE_GENERATOR();
    write(makeOffice(60), oldPath());
    ASSERT_TRUE(mdbimport::Import(oldPath(), newPath(), kPassword).succeeded);
    auto db = Database::open(ConnectionString{newPath(), kPassword});
    // makeOffice(60) yields 61 sales, and the view must show each of them once. A sale whose
    // stations or codes found no partner, or found two, would change the count if the view joins
    // them.
    EXPECT_EQ(db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "V_車票檢視表")")).toInt(), 61);
    EXPECT_EQ(db->scalar(QStringLiteral(R"(SELECT "起站名稱" FROM "V_車票檢視表" WHERE "車票編號" = ?)"),
                         {QStringLiteral("A0000007")})
                  .toString(),
              QStringLiteral("嘉義"));
    // One column per imported station, B002 included.
    EXPECT_TRUE(db->hasColumn(QStringLiteral("V_票價交叉檢視表1"), QStringLiteral("B002")));
    // Reads one fare through the cross view: the row is the origin A001 and the column is the
    // destination A017.
    EXPECT_EQ(
        db->scalar(QStringLiteral(R"(SELECT "A017" FROM "V_票價交叉檢視表1" WHERE "起站代碼" = 'A001')"))
            .toInt(),
        370);
    // The day totals are counted once over the imported sales.
    EXPECT_GT(db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_每日售票統計")")).toInt(), 0);
    // A sale is counted either as sold or as refunded, never as both, so the two columns together
    // must come to the 61 sales.
    EXPECT_EQ(db->scalar(QStringLiteral(R"(SELECT SUM("已發售張數" + "已退票張數") FROM "O_每日售票統計")"))
                  .toInt(),
              61);
    // An empty list means that the kept day totals and the sales themselves agree.
    EXPECT_EQ(schema::SalesDaysDisagreement(*db), QStringList());
}

TEST_F(MdbImportTest, OldDoubleSalesStopTheImportWithEveryPair)
{
    REQUIRE_GENERATOR();
    OldOffice office = makeOffice(30);
    OldTable* sales = office.table(QStringLiteral("O_售票紀錄"));
    // Two more live sales of ticket A0000001's seat (2008/12/18, train 6, carriage 1, seat 2).
    for (const char* ticket : {"Q0000001", "Q0000002"}) {
        // A copy of the first sale in which only the ticket number differs, so date, train,
        // carriage and seat all collide with A0000001.
        QJsonArray again = sales->rows.at(0);
        again[0] = QString::fromLatin1(ticket);
        // The expected row is left empty because this import must fail and its rows are never
        // compared.
        sales->add(again, {});
    }
    write(office, oldPath());
    const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
    EXPECT_FALSE(r.succeeded);
    // Three live sales of one seat give two messages: each later ticket is paired with the first
    // one, and Q0000001 and Q0000002 are not paired with each other.
    EXPECT_EQ(r.problems, (QStringList{QStringLiteral("double sale: tickets A0000001 and Q0000001, travel "
                                                      "date 2008/12/18, train 6, carriage 1, seat 2"),
                                       QStringLiteral("double sale: tickets A0000001 and Q0000002, travel "
                                                      "date 2008/12/18, train 6, carriage 1, seat 2")}));
    EXPECT_TRUE(officeFiles().isEmpty());
}

TEST_F(MdbImportTest, DataThatCannotArriveExactlyIsListedAndNothingWritten)
{
    REQUIRE_GENERATOR();
    struct Case
    {
        const char* name;
        // Changes the generated office before it is written, so the damage is in the file itself
        // and the import meets it as it would in a real one.
        std::function<void(OldOffice&)> spoil;
        const char* problem;
    };
    // Rows are indexed from 0 here and counted from 1 in the messages: rows[4] is "row 5". Each
    // case has one fault and must yield exactly one problem. The limits are visible in the values:
    // 3000000000 is above 2147483647, the largest 32-bit integer, and "t01" collides with "T01"
    // because format IDs are compared without regard to case.
    const std::vector<Case> cases = {
        {"fractional fare",
         [](OldOffice& o) { o.table(QStringLiteral("O_售票紀錄"))->rows[4][12] = QStringLiteral("120.5"); },
         "O_售票紀錄 row 5 (車票編號 A0000005): 票價 120.5 is not a whole number"},
        {"fare beyond 32 bits",
         [](OldOffice& o) {
             o.table(QStringLiteral("O_售票紀錄"))->rows[1][16] = QStringLiteral("3000000000");
         },
         "O_售票紀錄 row 2 (車票編號 A0000002): 退票金額 3000000000 is out of range"},
        {"travel date with a time",
         [](OldOffice& o) {
             o.table(QStringLiteral("O_售票紀錄"))->rows[0][2] = QStringLiteral("2008-12-18 10:00:00");
         },
         "O_售票紀錄 row 1 (車票編號 A0000001): 乘車日期 2008/12/18 10:00:00 has a time of day; a travel "
         "date has none"},
        {"repeated ticket number",
         [](OldOffice& o) { o.table(QStringLiteral("O_售票紀錄"))->rows[3][0] = QStringLiteral("A0000001"); },
         "O_售票紀錄 row 4 (車票編號 A0000001) repeats the key of row 1"},
        {"format IDs differing in case",
         [](OldOffice& o) { o.table(QStringLiteral("HeadLabelFormat"))->rows[1][0] = QStringLiteral("t01"); },
         "HeadLabelFormat row 2 (LabelID t01) repeats the key of row 1"},
        {"ticket without a number",
         [](OldOffice& o) {
             o.table(QStringLiteral("O_售票紀錄"))->rows[2][0] = QJsonValue(QJsonValue::Null);
         },
         "O_售票紀錄 row 3: 車票編號 is empty"},
        {"missing table", [](OldOffice& o) { o.removeTable(QStringLiteral("DetailLabelFormat")); },
         "the old file has no table DetailLabelFormat"},
        {"missing column",
         [](OldOffice& o) {
             OldTable* t = o.table(QStringLiteral("B_車次表"));
             t->columns.removeLast();
             // Each row loses its last value along with the column, so that rows and columns still
             // match when the file is written.
             for (QJsonArray& r : t->rows) {
                 r.removeLast();
             }
         },
         "B_車次表 has no column 車行方向"},
        {"column of another type",
         [](OldOffice& o) {
             OldTable* t = o.table(QStringLiteral("B_車次表"));
             // The values are turned into text as well, so the file is sound in itself and only
             // the column's type is wrong for the import.
             t->columns[1].type = QStringLiteral("text");
             for (QJsonArray& r : t->rows) {
                 r[1] = QString::number(r[1].toInt());
             }
         },
         "B_車次表.車行方向 is stored as Text, which that column cannot take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new office for every case, so one case's damage does not reach the next.
        OldOffice office = makeOffice(12);
        c.spoil(office);
        write(office, oldPath());
        const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
        EXPECT_FALSE(r.succeeded);
        // The whole list is compared: a single fault must not draw further messages after it.
        EXPECT_EQ(r.problems, QStringList{QString::fromUtf8(c.problem)});
        EXPECT_TRUE(officeFiles().isEmpty());
    }
}

} // namespace

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content of the file. It returns void because gtest's ASSERT macros can only
// be used in such functions. The data is flushed when f is closed at the end of the scope.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(MdbImportTest, FilesThatAreNotAnOldDatabaseGiveOneClearMessage)
{
    REQUIRE_GENERATOR();
    write(makeOffice(200), oldPath(QStringLiteral("good.mdb")));
    const QByteArray good = readAll(oldPath(QStringLiteral("good.mdb")));
    const QString samples = mdbSamplesFolder();
    QByteArray jet3 = good;
    // Byte 0x14 of the first page tells the format's version: 0 is refused as Jet 3, and the 2 set
    // further down goes with the .accdb case. The rest of the file stays that of a good Jet 4
    // database.
    jet3[0x14] = 0;
    QByteArray accdb = good;
    // The new name is 16 bytes, as long as the one it replaces, so nothing behind it moves. The
    // length is given explicitly because the last byte is a zero, which would otherwise end the
    // text.
    accdb.replace(4, 16, QByteArray("Standard ACE DB\0", 16));
    accdb[0x14] = 2;
    // Three whole pages, so the file is neither too short nor cut inside a page and must be
    // refused for its content. The formula gives the same bytes on every run.
    QByteArray noise(3 * 4096, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = char((i * 7919 + 13) % 251);
    }

    struct Case
    {
        const char* name;
        // Makes the file and returns its path. It is called in the loop, so a case's file is
        // written only when its turn comes.
        std::function<QString()> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { return oldPath(QStringLiteral("none.mdb")); }, "the file does not exist"},
        {"a folder", [&] { return mDir.path(); }, "not a file"},
        {"random bytes",
         [&] {
             writeAll(oldPath(QStringLiteral("noise.mdb")), noise);
             return oldPath(QStringLiteral("noise.mdb"));
         },
         "not an Access database file"},
        {"empty file",
         [&] {
             writeAll(oldPath(QStringLiteral("empty.mdb")), {});
             return oldPath(QStringLiteral("empty.mdb"));
         },
         "not an Access database file (too short)"},
        {"Jet 3",
         [&] {
             writeAll(oldPath(QStringLiteral("jet3.mdb")), jet3);
             return oldPath(QStringLiteral("jet3.mdb"));
         },
         "an Access 97 (Jet 3) file"},
        {".accdb",
         [&] {
             writeAll(oldPath(QStringLiteral("new.accdb")), accdb);
             return oldPath(QStringLiteral("new.accdb"));
         },
         "an Access 2007 or later (.accdb) file"},
        {"cut inside a page",
         [&] {
             // 1000 bytes are less than a page of 4096, so the file ends in the middle of its last
             // page.
             writeAll(oldPath(QStringLiteral("cut.mdb")), good.left(good.size() - 1000));
             return oldPath(QStringLiteral("cut.mdb"));
         },
         "the file is truncated"},
        {"cut at a page",
         [&] {
             // The whole-number division comes first, so the result is a multiple of 4096: a file
             // of 101 pages is cut to 50 full ones. Its length alone looks right, and the loss
             // shows only when the catalog is read.
             writeAll(oldPath(QStringLiteral("half.mdb")), good.left(good.size() / 8192 * 4096));
             return oldPath(QStringLiteral("half.mdb"));
         },
         "the table catalog cannot be read"},
        {"Jet 4 with a password, other tables",
         [&] { return QDir(samples).filePath(QStringLiteral("V2000_with-password.mdb")); },
         "not a ticket office database"},
        {"encoded Jet 4, other tables", [&] { return QDir(samples).filePath(QStringLiteral("db-enc.mdb")); },
         "not a ticket office database"},
        {"open in Access",
         [&] {
             writeAll(oldPath(QStringLiteral("busy.mdb")), good);
             // Access keeps an .ldb file of the same name beside a database that is open. The
             // database itself is good, so this file alone must stop the import.
             writeAll(oldPath(QStringLiteral("busy.ldb")), QByteArray(64, ' '));
             return oldPath(QStringLiteral("busy.mdb"));
         },
         "the file is in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        try {
            // These files throw instead of returning a Result, so the next line is reached only if
            // the import wrongly went through.
            mdbimport::Import(path, newPath(), kPassword);
            ADD_FAILURE() << "imported";
        } catch (const QrlError& e) {
            // Only a part of the description is compared, which leaves room for other words around
            // it.
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.message)))
                << e.description().toStdString();
        }
        EXPECT_TRUE(officeFiles().isEmpty());
    }
}

// A data page lost to damage leaves the table's definition counting more rows than can be read.
TEST_F(MdbImportTest, RowsLostFromATableStopTheImport)
{
    REQUIRE_GENERATOR();
    write(makeOffice(10), oldPath());
    QByteArray bytes = readAll(oldPath());
    // The generator puts the first table's definition on page 4; Jet 4 keeps its row count at offset 16.
    const qsizetype count = 4 * 4096 + 16;
    // The bytes 02 01 open a table definition page. Checking them first makes the test fail here,
    // and not somewhere obscure, if the generator ever lays its pages out differently.
    ASSERT_EQ(bytes.mid(4 * 4096, 2), QByteArray("\x02\x01", 2));
    // Raises the low byte of the count from 19 to 20. No carry is needed, so the other bytes of
    // the number stay as they are.
    bytes[count] = char(bytes.at(count) + 1);
    writeAll(oldPath(), bytes);
    const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.problems, QStringList{QStringLiteral(
                              "B_車站代碼表: the table's definition counts 20 rows but 19 could be read; "
                              "the file is damaged (compact and repair it in Access, then import again)")});
    EXPECT_TRUE(officeFiles().isEmpty());
}

// A file another program is writing: it holds a write lock, which the import respects.
TEST_F(MdbImportTest, AFileLockedByAnotherProgramIsLeftAlone)
{
    REQUIRE_GENERATOR();
    write(makeOffice(5), oldPath());
    // The lock has to be held by another process, because a process's own POSIX record locks never
    // conflict with what it does itself. The script opens the file for writing, which an exclusive
    // lock requires, and then sleeps to keep it.
    QProcess holder;
    holder.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import fcntl, sys, time\n"
                                                            "f = open(sys.argv[1], 'r+b')\n"
                                                            "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                                            "print('locked', flush=True)\n"
                                                            "time.sleep(60)\n"),
                                             oldPath()});
    // The script prints only after it has the lock, so waiting for the word makes sure the import
    // does not start too early.
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));
    try {
        mdbimport::Import(oldPath(), newPath(), kPassword);
        ADD_FAILURE() << "imported";
    } catch (const QrlError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("the file is locked by another program")))
            << e.description().toStdString();
    }
    holder.kill();
    // The lock goes when its process ends, so that end is awaited before the file is imported
    // again.
    holder.waitForFinished();
    EXPECT_TRUE(officeFiles().isEmpty());
    // The same file arrives once it is free, which shows that the lock was the only obstacle and
    // that the refused attempt did no harm.
    EXPECT_TRUE(mdbimport::Import(oldPath(), newPath(), kPassword).succeeded);
}

TEST_F(MdbImportTest, AFileWithoutReadPermissionGivesOneMessage)
{
    REQUIRE_GENERATOR();
    // Permission bits do not stop the superuser, so the import would succeed there.
    if (geteuid() == 0) {
        GTEST_SKIP() << "skipped: the superuser reads every file";
    }
    write(makeOffice(5), oldPath());
    // Leaves the owner the right to write but not to read, so the file exists and yet cannot be
    // opened for reading.
    QFile::setPermissions(oldPath(), QFileDevice::WriteOwner);
    try {
        mdbimport::Import(oldPath(), newPath(), kPassword);
        ADD_FAILURE() << "imported";
    } catch (const QrlError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("the file cannot be read")))
            << e.description().toStdString();
    }
    EXPECT_TRUE(officeFiles().isEmpty());
}

TEST_F(MdbImportTest, AnExistingDatabaseIsNeverOverwritten)
{
    REQUIRE_GENERATOR();
    write(makeOffice(10), oldPath());
    // Plain text instead of a database, so the comparison below would show even a single changed
    // byte.
    writeAll(newPath(), "the office's current database");
    EXPECT_THROW(mdbimport::Import(oldPath(), newPath(), kPassword), QrlError);
    EXPECT_EQ(readAll(newPath()), QByteArray("the office's current database"));
    EXPECT_EQ(officeFiles(), QStringList{QStringLiteral("qrl.mdb")});
}

// qrl-admin with its arguments and the office's password in the variable.
AdminRun adminWithPassword(const QStringList& args)
{
    return runAdmin(args, kPassword);
}

// An old office with one seat sold twice, which the import refuses.
OldOffice doubledOffice()
{
    OldOffice doubled = makeOffice(20);
    // Row 1 is ticket A0000002, so the expected message names A0000002 and Q0000009.
    QJsonArray again = doubled.table(QStringLiteral("O_售票紀錄"))->rows.at(1);
    again[0] = QStringLiteral("Q0000009");
    doubled.table(QStringLiteral("O_售票紀錄"))->add(again, {});
    return doubled;
}

// The admin command as an office runs it: report on standard output, problems on standard error,
// the exit status saying which.
TEST_F(MdbImportTest, AdminCommandReportsAndExitsWithTheOutcome)
{
    REQUIRE_GENERATOR();
    if (!QFile::exists(adminProgram())) {
        QRL_SKIP_MISSING("the built qrl-admin");
    }
    const auto run = [&](const QString& old) {
        return adminWithPassword(
            {QStringLiteral("import-mdb"), old, mDir.filePath(QStringLiteral("office"))});
    };

    // The folder is made by the import itself.
    ASSERT_TRUE(QDir(mDir.filePath(QStringLiteral("office"))).removeRecursively());
    write(doubledOffice(), oldPath(QStringLiteral("doubled.mdb")));
    // runAdmin gives back the exit status, the standard output and the standard error, in that
    // order.
    auto [refused, refusedOut, refusedErr] = run(oldPath(QStringLiteral("doubled.mdb")));
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(refusedOut.isEmpty());
    EXPECT_TRUE(refusedErr.contains(QStringLiteral("double sale: tickets A0000002 and Q0000009")))
        << refusedErr.toStdString();
    // Also empty when the folder does not exist; the next check is the stricter one, that the
    // folder itself is gone.
    EXPECT_TRUE(officeFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mDir.filePath(QStringLiteral("office"))))
        << "a refused import leaves no folder of its own behind";

    // A damaged file: the import's own words alone reach the terminal, not the Jet reader's.
    write(makeOffice(20), oldPath(QStringLiteral("cut.mdb")));
    // Half the length takes away pages the catalog or the tables need, while the first page still
    // says Jet 4.
    QFile::resize(oldPath(QStringLiteral("cut.mdb")),
                  QFileInfo(oldPath(QStringLiteral("cut.mdb"))).size() / 2);
    auto [cut, cutOut, cutErr] = run(oldPath(QStringLiteral("cut.mdb")));
    EXPECT_EQ(cut, 1);
    for (const QString& line : cutErr.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The permitted lines are the command's own message, its indented continuation lines, and
        // a notice Qt prints about its standard paths, which has nothing to do with the import.
        // Any other line would come from the library that reads the file.
        EXPECT_TRUE(line.startsWith(QStringLiteral("import-mdb: ")) ||
                    line.startsWith(QStringLiteral("  ")) ||
                    line.startsWith(QStringLiteral("QStandardPaths")))
            << line.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(mDir.filePath(QStringLiteral("office"))));

    write(makeOffice(20), oldPath());
    auto [status, out, err] = run(oldPath());
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("O_售票紀錄: 21 rows read, 21 written; left out: 售票員, 備註")))
        << out.toStdString();
    // The command makes a complete installation, so a configuration file appears beside the
    // database.
    EXPECT_TRUE(officeFiles().contains(QStringLiteral("qrl.conf")));
    EXPECT_NO_THROW(Database::open(ConnectionString{newPath(), kPassword}));
    // A new installation signs its ticket codes from the start.
    EXPECT_EQ(installconfig::ReadCodeSecret(mDir.filePath(QStringLiteral("office"))).size(), 32);

    // The same command once more: the database made a moment ago must now be the reason for
    // refusing.
    auto [again2, out2, err2] = run(oldPath());
    EXPECT_EQ(again2, 1);
    EXPECT_TRUE(err2.contains(QStringLiteral("already exists"))) << err2.toStdString();
}

// The stored rows of every table and of none of the views.
qint64 storedRows(Database& db)
{
    // A single number to compare before and after a run. It notices rows that were added or
    // removed, though not a value changed in place. Views are left out by their V_ prefix, as they
    // would count the same rows again.
    qint64 rows = 0;
    for (const QString& table : db.tableNames()) {
        if (!table.startsWith(QLatin1String("V_"))) {
            rows += db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)).toLongLong();
        }
    }
    return rows;
}

// An office moving onto a server: init-db --server makes the installation, import-mdb fills it from the
// old file; a file the import refuses, or a second import, leaves the server as it was.
TEST_F(MdbImportTest, IntoAServerInstallationMadeByInitDb)
{
    REQUIRE_GENERATOR();
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "runs on the test server";
    }
    const QString folder = mDir.filePath(QStringLiteral("office"));
    // Run without the office's password, unlike the imports below, and on a schema that is still
    // empty.
    auto [made, madeOut, madeErr] = runAdmin(
        {QStringLiteral("init-db"), folder, QStringLiteral("--server"), TestEnv::emptyServerSchema()});
    ASSERT_EQ(made, 0) << madeErr.toStdString();
    // The connection is read from the folder, as the program would do it, and stays open for the
    // whole test to look at the server between the commands.
    auto db = Database::open(installconfig::ReadConnection(folder));
    ASSERT_EQ(db->engine(), Engine::Server);
    // A fresh installation holds no rows in any table. The later checks depend on it: zero after
    // the refused file means that nothing of it was kept.
    ASSERT_EQ(storedRows(*db), 0);

    write(doubledOffice(), oldPath(QStringLiteral("doubled.mdb")));
    auto [refused, refusedOut, refusedErr] =
        adminWithPassword({QStringLiteral("import-mdb"), oldPath(QStringLiteral("doubled.mdb")), folder});
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(refusedErr.contains(QStringLiteral("double sale: tickets A0000002 and Q0000009")))
        << refusedErr.toStdString();
    // The double sale is a fault of the data, so the file was readable and the rows could have
    // been sent. None may remain on the server.
    EXPECT_EQ(storedRows(*db), 0) << "a refused file leaves the server untouched";

    const OldOffice office = makeOffice(20);
    write(office, oldPath());
    auto [status, out, err] = adminWithPassword({QStringLiteral("import-mdb"), oldPath(), folder});
    ASSERT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("O_售票紀錄: 21 rows read, 21 written"))) << out.toStdString();
    expectSameRows(*db, office);
    const qint64 imported = storedRows(*db);

    // This time the rows already on the server are the obstacle, not a database file, and the
    // count must stay as it was.
    auto [again, againOut, againErr] = adminWithPassword({QStringLiteral("import-mdb"), oldPath(), folder});
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(againErr.contains(QStringLiteral("不會覆寫"))) << againErr.toStdString();
    EXPECT_EQ(storedRows(*db), imported);
    // With a server installation the rows go to the server alone; no database file may appear in
    // the folder.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("qrl.mdb"))));
}

// Stopped while it writes the new file and then told to end, the command removes that file: an
// interrupted import leaves the folder as it found it.
TEST_F(MdbImportTest, AnInterruptedImportLeavesNothingBehind)
{
    REQUIRE_GENERATOR();
    const QString admin = adminProgram();
    if (!QFile::exists(admin)) {
        QRL_SKIP_MISSING("the built qrl-admin");
    }
    // Enough sales to keep the import writing for a while, so that the loop below has time to
    // catch it.
    write(makeOffice(20000), oldPath());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QRL_DB_PASSWORD"), kPassword);
    p.setProcessEnvironment(env);
    p.start(admin, {QStringLiteral("import-mdb"), oldPath(), mDir.filePath(QStringLiteral("office"))});
    ASSERT_TRUE(p.waitForStarted());
    const QDir office(mDir.filePath(QStringLiteral("office")));
    const pid_t importer = pid_t(p.processId());
    // The reader child writes the new file: both are held still, so the import cannot end on its own
    // however slow the machine, and the stopped reader shows whether the importer ends it before it goes.
    const auto readerOf = [importer] {
        // Linux lists the children of a thread in this file as process numbers separated by
        // spaces. The first is taken as the reader. If the file is missing or empty the result is
        // 0, which the loop treats as "not there".
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(importer));
        return children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().split(' ').value(0).toInt()
                                                  : 0;
    };
    pid_t reader = 0;
    // Polls until the temporary file shows that writing has begun. The importer is stopped before
    // its child is looked up, so it cannot end the child or rename the file in between. If no
    // child is found it is set going again and the search goes on, until the process ends by
    // itself.
    while (reader == 0 && p.state() == QProcess::Running) {
        if (!office.entryList({QStringLiteral("qrl.mdb.import-*")}, QDir::Files).isEmpty()) {
            ::kill(importer, SIGSTOP);
            reader = readerOf();
            if (reader == 0) {
                ::kill(importer, SIGCONT);
            }
        }
        if (reader == 0) {
            // A pause of a millisecond that also lets QProcess notice an exit; without that
            // p.state() would stay at Running and the loop would not end.
            p.waitForFinished(1);
        }
    }
    // The reader is held as well, since it does the writing and would otherwise carry on while its
    // parent is stopped.
    if (reader != 0) {
        ::kill(reader, SIGSTOP);
    }
    // Too late for an interruption: either no reader was caught or the finished file already has
    // its final name. A stopped importer has to be continued first, or the wait could not see it
    // end.
    if (reader == 0 || QFile::exists(newPath())) {
        ::kill(importer, SIGCONT);
        p.waitForFinished();
        GTEST_SKIP() << "skipped: the import ended before it could be stopped while writing";
    }
    ::kill(importer, SIGTERM);
    ::kill(importer, SIGCONT);
    // A SIGTERM sent to a stopped process stays pending, and the SIGCONT sent after it lets the
    // importer act on it. The timeout keeps an importer that hangs from blocking the test run for
    // good.
    ASSERT_TRUE(p.waitForFinished(60000));
    // Qt reports CrashExit for a process ended by a signal. So the importer must clean up and then
    // still die of the signal, and not turn it into an ordinary exit status.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    // Signal 0 delivers nothing and only tells whether the process exists. The reader is stopped
    // and cannot end by itself, so if it is gone, the importer ended it.
    const bool readerLeft = ::kill(reader, 0) == 0;
    // Otherwise a stopped process would stay behind after the test run.
    if (readerLeft) {
        ::kill(reader, SIGKILL);
    }
    EXPECT_FALSE(readerLeft) << "the reader of the old file outlived the import";
    EXPECT_TRUE(officeFiles().isEmpty()) << officeFiles().join(' ').toStdString();
}

} // namespace

namespace {

// Damage that the conversions alone let through: each row must look like the office's own data.
TEST_F(MdbImportTest, ImplausibleRowsAreListedAndNothingWritten)
{
    REQUIRE_GENERATOR();
    const QString sales = QStringLiteral("O_售票紀錄");
    // Makes a function that sets one value of one sale. The inner lambda copies row, column and
    // value, because it is called long after sale() has returned.
    const auto sale = [sales](int row, int column, const QJsonValue& v) {
        return [=](OldOffice& o) { o.table(sales)->rows[row][column] = v; };
    };
    struct Case
    {
        const char* name;
        std::function<void(OldOffice&)> spoil;
        QStringList problems;
    };
    // Each value here fits its column's type but makes no sense for an office. The last case gives
    // two problems: the code b002 has the wrong form, and the fare that names B002 then has no
    // station, which also shows that station codes are compared with regard to case.
    const std::vector<Case> cases = {
        {"origin that is no station",
         sale(4, 5, QStringLiteral("l006")),
         {QStringLiteral(
             "O_售票紀錄 row 5 (車票編號 A0000005): 起站代碼 l006 is not a station of B_車站代碼表")}},
        {"travel date before the office's time",
         sale(0, 2, QStringLiteral("1900-01-01")),
         {QStringLiteral("O_售票紀錄 row 1 (車票編號 A0000001): 乘車日期 1900/01/01 is not a day of the "
                         "years 1990 to 2099")}},
        {"negative refund",
         sale(2, 16, QStringLiteral("-13")),
         {QStringLiteral("O_售票紀錄 row 3 (車票編號 A0000003): 退票金額 -13 is negative")}},
        {"class, train and line of no table",
         [&](OldOffice& o) {
             // Set in the order class, train, line, but reported by column: 3, 4, then 7. Several
             // faults of one row share one message, divided by semicolons.
             sale(0, 7, 9)(o);
             sale(0, 4, 7)(o);
             sale(0, 3, 3)(o);
         },
         {QStringLiteral(
             "O_售票紀錄 row 1 (車票編號 A0000001): 車線 3 is not a line (1 main line, 2 branch line); "
             "車次 7 is not a train of B_車次表; 車種 9 is not a code of B_車種代碼表")}},
        {"ticket number of unreadable text",
         sale(0, 0, QStringLiteral("A00x\u00e90001")),
         {QStringLiteral(
             "O_售票紀錄 row 1 (車票編號 A00x\u00e90001): 車票編號 A00x\u00e90001 is not a number of a "
             "prefix and seven digits")}},
        {"negative fare",
         [](OldOffice& o) { o.table(QStringLiteral("B_車票售價表"))->rows[0][3] = QStringLiteral("-50"); },
         {QStringLiteral(
             "B_車票售價表 row 1 (起站代碼 A001, 迄站代碼 A002, 線別代碼 1): 翠嶺號票價 -50 is negative")}},
        {"seat number zero",
         [](OldOffice& o) { o.table(QStringLiteral("B_列車座位表"))->rows[0][1] = 0; },
         {QStringLiteral("B_列車座位表 row 1: 座位編號 0 is not a positive number")}},
        {"a sale without its class",
         sale(3, 7, QJsonValue()),
         {QStringLiteral("O_售票紀錄 row 4 (車票編號 A0000004): 車種 is empty")}},
        {"a seat twice in one carriage",
         [](OldOffice& o) {
             // The second seat takes over carriage and number of the first. The two rows are each
             // plausible alone; only the comparison between rows finds the fault.
             OldTable* seats = o.table(QStringLiteral("B_列車座位表"));
             seats->rows[1][0] = seats->rows[0][0];
             seats->rows[1][1] = seats->rows[0][1];
         },
         {QStringLiteral("B_列車座位表 row 2: seat 1 of carriage 1 is listed already in row 1")}},
        {"station code of another form",
         [](OldOffice& o) { o.table(QStringLiteral("B_車站代碼表"))->rows[18][0] = QStringLiteral("b002"); },
         {QStringLiteral("B_車站代碼表 row 19 (車站代碼 b002): 車站代碼 b002 is not a station code (a "
                         "capital letter and "
                         "three digits)"),
          QStringLiteral(
              "B_車票售價表 row 138 (起站代碼 A017, 迄站代碼 B002, 線別代碼 2): 迄站代碼 B002 is not "
              "a station of B_車站代碼表")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldOffice office = makeOffice(12);
        c.spoil(office);
        write(office, oldPath());
        const mdbimport::Result r = mdbimport::Import(oldPath(), newPath(), kPassword);
        EXPECT_FALSE(r.succeeded);
        // Compared as a whole, so the order of the problems counts as well: by table first, then
        // by row.
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_TRUE(officeFiles().isEmpty());
    }
}

// Damage that makes libmdb itself crash while it reads the catalog. Every such file ever found is a case:
// a byte of the generated office file set to another value.
TEST_F(MdbImportTest, AFileThatCrashesTheJetReaderGivesOneMessage)
{
    REQUIRE_GENERATOR();
    write(makeOffice(200), oldPath(QStringLiteral("good.mdb")));
    const QByteArray good = readAll(oldPath(QStringLiteral("good.mdb")));
    // A byte of the file set to another value, or the file cut after its first pages.
    struct Case
    {
        const char* name;
        qsizetype offset;
        char value;
        // Zero means that the byte at offset is set to value; any other number cuts the file after
        // that many pages, and offset and value are not used.
        qsizetype pages = 0;
    };
    const Case cases[] = {
        // The catalog's own table definition (page 2), its pointer to the page usage map.
        {"catalog usage map 0xd5", 2 * 4096 + 55, char(0xd5)},
        {"catalog usage map 0xff", 2 * 4096 + 55, char(0xff)},
        {"catalog usage map 0x80", 2 * 4096 + 55, char(0x80)},
        {"catalog usage map 0x7f", 2 * 4096 + 55, char(0x7f)},
        {"cut after the catalog's definition", 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a new copy of the good file, so the changes do not add up.
        QByteArray bytes = good;
        if (c.pages > 0) {
            ASSERT_GT(bytes.size(), c.pages * 4096);
            bytes.truncate(c.pages * 4096);
        } else {
            ASSERT_LT(c.offset, bytes.size());
            // If the byte already had this value the file would be undamaged and the case would
            // prove nothing.
            ASSERT_NE(bytes.at(c.offset), c.value) << "the generator's layout changed";
            bytes[c.offset] = c.value;
        }
        writeAll(oldPath(), bytes);
        try {
            mdbimport::Import(oldPath(), newPath(), kPassword);
            ADD_FAILURE() << "imported";
        } catch (const QrlError& e) {
            // The file is read in a child process, so the crash ends only that one. The importer
            // sees the signal and turns it into an error, which is why this test can go on to the
            // next case.
            EXPECT_TRUE(
                e.description().contains(QStringLiteral("the file is damaged: the Jet reader stopped with "
                                                        "signal SIGSEGV")))
                << e.description().toStdString();
        }
        EXPECT_TRUE(officeFiles().isEmpty()) << officeFiles().join(' ').toStdString();
    }
    // The process that read the damaged files goes on working.
    EXPECT_TRUE(mdbimport::Import(oldPath(QStringLiteral("good.mdb")), newPath(), kPassword).succeeded);
}

// The reading child's report arrives whole or is refused: a child that dies while it writes leaves a cut one.
TEST(MdbImportReport, TravelsWholeAndACutReportIsRefused)
{
    mdbimport::Result sent;
    sent.succeeded = true;
    // The fields are the table, rows read, rows written, the columns left out, and whether old
    // files lack the table. The two entries cover both kinds of report line.
    sent.tables.push_back({QStringLiteral("B_車站代碼表"), 19, 19, {QStringLiteral("說明")}, false});
    sent.tables.push_back({QStringLiteral("B_列車時刻表"), 0, 0, {}, true});
    sent.notes << QStringLiteral("the old file is encoded; it was read with the key it holds");
    sent.problems << QStringLiteral("𠮷 row 1");
    const QByteArray report = mdbimport::EncodeReport(sent);
    const mdbimport::Result got = mdbimport::DecodeReport(report);
    EXPECT_EQ(got.succeeded, sent.succeeded);
    // The report lines are built from the tables and the notes, so comparing them compares both.
    // The problems are checked separately below.
    EXPECT_EQ(mdbimport::ReportLines(got), mdbimport::ReportLines(sent));
    EXPECT_EQ(got.problems, sent.problems);

    // Tries every length from nothing to one byte short, as the child can die at any point. Each
    // one must be refused, so no cut report can pass for a shorter whole one.
    for (qsizetype cut = 0; cut < report.size(); ++cut) {
        EXPECT_THROW(mdbimport::DecodeReport(report.left(cut)), QrlError) << cut;
    }
    // One byte too many is refused as well: a report must end exactly where its content does.
    EXPECT_THROW(mdbimport::DecodeReport(report + 'x'), QrlError);

    try {
        // An error travels the same way as a result. Decoding such a report throws it again in the
        // parent, with number, description and source unchanged.
        mdbimport::DecodeReport(
            mdbimport::EncodeReport(QrlError(13, QStringLiteral("damaged"), QStringLiteral("JetFile"))));
        ADD_FAILURE() << "no error";
    } catch (const QrlError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.description(), QStringLiteral("damaged"));
        EXPECT_EQ(e.source(), QStringLiteral("JetFile"));
    }
}

} // namespace
