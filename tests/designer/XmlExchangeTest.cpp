/*
 * Exercises the export of label formats to XML and their import back into a database. Rows are
 * inserted by SQL or written as hand-built XML bytes, sent through FormatExchange or modXML, and
 * judged by the bytes of the file, the rows stored and the prompts the test UI recorded. An
 * expected prompt is announced before the call that raises it. Tests on the XmlExchange fixture
 * begin with an empty database, while XmlHostileImport needs formats already stored.
 */
#include "TestEnv.h"

#include "designer/FormatExchange.h"
#include "designer/modXML.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The root folder comes from the QRL_SOURCE_DIR environment variable. When that is unset the
// result starts with a bare slash, and the golden file is then looked for under the root of the
// file system.
QString sourceFile(const QString& relative)
{
    return qEnvironmentVariable("QRL_SOURCE_DIR") + QStringLiteral("/") + relative;
}

// A failed open is recorded without stopping, because GoogleTest's ASSERT macros cannot be used in
// a function that returns a value. The caller then goes on with an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Opening for writing alone truncates the file, so loops can reuse one path. The file is closed
// when f goes out of scope, which puts the bytes on disk before the caller imports them. A failed
// ASSERT leaves just this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Format A: a header, and three items stored out of order with a single-precision length read back
// from a float (76.3 held as 76.30000305175781).
void insertFormatA(Database& db)
{
    db.execute(QStringLiteral(R"(INSERT INTO "HeadLabelFormat" VALUES ('A', '測試格式', 'V_車票檢視表', NULL,
               80, 50.5, 0, 1.25, 40, 25, 2, 2, 0, 120))"));
    db.execute(
        QStringLiteral(R"(INSERT INTO "DetailLabelFormat" VALUES ('A', 3, '票價', '#,##0', ?, 39, 1, NULL, 12,
               0, 0, -1, -1, 0))"),
        {double(76.3f)});
    // The ampersand and the opening angle bracket in this text must be escaped in the file, or it
    // could not be parsed again.
    db.execute(QStringLiteral(
        R"(INSERT INTO "DetailLabelFormat" VALUES ('A', 1, '', '翠嶺 & <票>', 40, 3, 2, '細明體',
               14, -1, 0, 0, 0, 0))"));
    db.execute(
        QStringLiteral(R"(INSERT INTO "DetailLabelFormat" VALUES ('A', 2, '起站名稱', '', 12.5, 13, 0, '', 16,
               0, -1, 0, 0, 0))"));
}

bool exportFormat(AppContext& ctx, const QString& labelId, const QString& path)
{
    return FormatExchange::ExportFormat(ctx, labelId, path);
}

bool importFormats(AppContext& ctx, const QString& path)
{
    return FormatExchange::ImportFormats(ctx, path);
}

// A table name cannot be bound as a parameter, so it is quoted into the statement text.
qlonglong count(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)).toLongLong();
}

// Every stored value of the format tables, as text, for comparing two databases.
QStringList formatRows(Database& db)
{
    // Headers come first by LabelID, then items by LabelID and ItemNo, so two databases with the
    // same contents give the same list whatever the order of insertion.
    QStringList rows;
    for (const QString& sql :
         {QStringLiteral(R"(SELECT %1 FROM "HeadLabelFormat" ORDER BY "LabelID")")
              .arg(columnList(db, QStringLiteral("HeadLabelFormat"))),
          QStringLiteral(R"(SELECT %1 FROM "DetailLabelFormat" ORDER BY "LabelID", "ItemNo")")
              .arg(columnList(db, QStringLiteral("DetailLabelFormat")))}) {
        Query q(db, sql);
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < q.columnCount(); ++c) {
                const QVariant v = q.value(c);
                // A null gets a marker of its own, because toString turns both a null and an empty
                // text into an empty string and a swap between the two would go unseen.
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows << values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The element name is a parameter so that a test can write it in the wrong case. The label ID goes
// in without escaping, which lets laughs and external pass an entity reference through it. The
// remaining fields are fixed, and with a plain ID the element is a header the import accepts.
QByteArray headerElement(const QByteArray& name, const QByteArray& labelId)
{
    return "<" + name + "><LabelID>" + labelId +
           "</LabelID><LabelName>n</LabelName><DataTable>V_車票檢視表</DataTable><PrinterName></PrinterName>"
           "<PaperWidth>80</PaperWidth><PaperHeight>50</PaperHeight><MarginTop>0</MarginTop>"
           "<MarginLeft>0</MarginLeft><LabelWidth>80</LabelWidth><LabelHeight>50</LabelHeight>"
           "<LabelCols>1</LabelCols><LabelRows>1</LabelRows><LabelHD>0</LabelHD><LabelVD>0</LabelVD></" +
           name + ">";
}

// The two flags are raw text, so a case can pass 1, -1 or something that is no flag at all.
// FormatText and FontName are present but empty.
QByteArray itemElement(const QByteArray& labelId, int itemNo, const QByteArray& bold,
                       const QByteArray& italic)
{
    return "<DetailLabelFormat><LabelID>" + labelId + "</LabelID><ItemNo>" + QByteArray::number(itemNo) +
           "</ItemNo><ColumnName>車次</ColumnName><FormatText/><SetX>1</SetX><SetY>2</SetY><Alignment>0</"
           "Alignment>"
           "<FontName/><FontSize>10</FontSize><FontBold>" +
           bold + "</FontBold><FontUnderline>0</FontUnderline><FontItalic>" + italic +
           "</FontItalic><FontStrikeOut>0</FontStrikeOut></DetailLabelFormat>";
}

// GoogleTest builds a new fixture object for each test, so neither stored formats nor recorded
// prompts carry over from one test to the next.
class XmlExchange : public ::testing::Test
{
  protected:
    TestEnv env{TestEnv::Data::Empty};
    QString file(const QString& name) const { return QDir(env.folder()).filePath(name); }
};

TEST_F(XmlExchange, ExportWritesTheExactLayout)
{
    insertFormatA(env.db());
    const QString path = file(QStringLiteral("A.xml"));
    ASSERT_TRUE(exportFormat(env.ctx(), QStringLiteral("A"), path));
    // The comparison is byte for byte, so the order of the items, the escaping, the written form
    // of 76.3 and the line breaks all count.
    EXPECT_EQ(readAll(path).toStdString(),
              readAll(sourceFile(QStringLiteral("tests/designer/golden/format-A.xml"))).toStdString());
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(XmlExchange, ExportOfAMissingHeaderWritesAnEmptyRootAndFails)
{
    const QString path = file(QStringLiteral("none.xml"));
    // The file exists beforehand to show that this failing export still replaces it. A text that
    // XML cannot carry is handled differently: there the export leaves no file behind.
    writeFile(path, "old content");
    EXPECT_FALSE(exportFormat(env.ctx(), QStringLiteral("NONE"), path));
    const QByteArray bytes = readAll(path);
    // The root follows the declaration directly, without the line break that kHead has between
    // them.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><dataroot "))
        << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("<HeadLabelFormat")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("old content"));
}

TEST_F(XmlExchange, ExportRefusesListsOfDifferentLengths)
{
    const QString path = file(QStringLiteral("x.xml"));
    // The first call pairs one query with no table name. The second passes two empty lists, which
    // are equal in length, so having nothing to export is refused as well. Neither leaves a file.
    EXPECT_FALSE(modXML::ExportTable(env.ctx(), {{QStringLiteral("SELECT 1"), {}}}, {}, path));
    EXPECT_FALSE(modXML::ExportTable(env.ctx(), {}, {}, path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(XmlExchange, ExportFailureGoesThroughTheErrorReport)
{
    env.ui().expectErrorReport(3);
    // Both lists hold one entry here, so the length check is passed and the failure comes from the
    // query on a table that does not exist.
    EXPECT_FALSE(modXML::ExportTable(env.ctx(), {{QStringLiteral("SELECT * FROM \"NoSuchTable\""), {}}},
                                     {QStringLiteral("HeadLabelFormat")}, file(QStringLiteral("x.xml"))));
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().prompts()[0].text.endsWith(QStringLiteral("例外程序：\tmodXML.ExportTable")));
}

// Every kind of value a stored format can hold: null and empty texts, texts of blanks alone, carriage
// returns, tabs, characters beyond the Basic Multilingual Plane, null and negative lengths.
void insertOddFormat(Database& db)
{
    db.execute(QStringLiteral(R"(INSERT INTO "HeadLabelFormat" VALUES ('ODD', NULL, 'V_車票檢視表', '  ',
               80, 50, -1.5, 0.1, 40, 25, 2, 1, NULL, 3.25))"));
    // Each list binds ItemNo, ColumnName, FormatText and FontName, in that order. The carriage
    // returns are the hard part: an XML parser turns a literal carriage return into a line feed,
    // so one survives the trip only when it is written as a character reference. The font name of
    // item 3 needs surrogate pairs in UTF-16.
    const QVariantList texts[] = {
        {1, QStringLiteral("  "), QStringLiteral("a\r\nb"), QVariant()},
        {2, QVariant(), QStringLiteral(" \t前後有空白 "), QStringLiteral("細明體")},
        {3, QString(), QStringLiteral("\r"), QStringLiteral("𠀀𩸽")},
        {4, QStringLiteral("票價"), QString(), QString()},
    };
    for (const QVariantList& t : texts) {
        db.execute(
            QStringLiteral(R"(INSERT INTO "DetailLabelFormat" VALUES ('ODD', ?, ?, ?, -3, 2.5, 1, ?, NULL,
                   -1, 0, -1, 0, 0))"),
            t);
    }
}

TEST_F(XmlExchange, RoundTripIsExactForEveryStoredValue)
{
    // The formats start in a second environment, so whatever the fixture's database holds at the
    // end has come through the XML files.
    TestEnv source(TestEnv::Data::Empty);
    insertFormatA(source.db());
    insertOddFormat(source.db());
    QStringList expected = formatRows(source.db());
    // The float-read length is stored as the single-precision decimal it means.
    expected.replaceInStrings(QVariant(double(76.3f)).toString(), QStringLiteral("76.3"));
    for (const QString& id : {QStringLiteral("A"), QStringLiteral("ODD")}) {
        SCOPED_TRACE(id.toStdString());
        const QString first = file(id + QStringLiteral("-1.xml"));
        const QString second = file(id + QStringLiteral("-2.xml"));
        ASSERT_TRUE(exportFormat(source.ctx(), id, first));
        ASSERT_TRUE(importFormats(env.ctx(), first))
            << env.ui().messageTexts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(exportFormat(env.ctx(), id, second));
        // Two equal files would not reveal a value that the export itself drops, since it would be
        // absent from both. The comparison of the stored rows after the loop covers that.
        EXPECT_EQ(readAll(second).toStdString(), readAll(first).toStdString());
    }
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_EQ(formatRows(env.db()).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(XmlExchange, ATextXmlCannotCarryIsRefusedAtExport)
{
    insertFormatA(env.db());
    // U+0001 is outside the characters that XML 1.0 permits, even as a character reference, so no
    // escaping could carry it.
    env.db().execute(QStringLiteral(R"(UPDATE "DetailLabelFormat" SET "FormatText" = ? WHERE "ItemNo" = 2)"),
                     {QStringLiteral("a\x01")});
    env.ui().expectMessage();
    EXPECT_FALSE(exportFormat(env.ctx(), QStringLiteral("A"), file(QStringLiteral("A.xml"))));
    EXPECT_EQ(
        env.ui().messageTexts(),
        QStringList(QStringLiteral("欄位[FormatText]的內容含有XML檔案無法表示的字元（U+0001），無法匯出")));
    // The other two items could be exported, yet no partial file may remain.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("A.xml"))));
}

// Files that would change a stored format, or hold no whole format, are refused with one message
// naming the format, and the database stays exactly as it was.
TEST(XmlHostileImport, LeavesTheDatabaseUnchanged)
{
    TestEnv env;
    // X1 copies the header of T01 but gets no items. An item sent under X1 therefore clashes with
    // no stored item and would quietly extend a stored format if it were let in.
    env.db().execute(QStringLiteral(R"(INSERT INTO "HeadLabelFormat" SELECT 'X1', "LabelName", "DataTable",
        "PrinterName", "PaperWidth", "PaperHeight", "MarginTop", "MarginLeft", "LabelWidth", "LabelHeight",
        "LabelCols", "LabelRows", "LabelHD", "LabelVD" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')"));
    // ORPH is the opposite state, an item without a header. A check that looked for stored headers
    // alone would take ORPH for a new format.
    env.db().execute(QStringLiteral(
        R"(INSERT INTO "DetailLabelFormat" ("LabelID", "ItemNo", "FormatText") VALUES ('ORPH', 1, 'x'))"));
    struct Case
    {
        const char* name;
        QByteArray rows;
        QString message;
    };
    const QString none = QStringLiteral("，未匯入任何資料");
    const QString there = QStringLiteral("已存在於資料庫；匯入不會取代或增補既有的格式") + none;
    // Label IDs are compared without regard to letter case, as t01 against T01 and new against NEW
    // show. Element names must match exactly: headlabelformat is not taken for a header, so the
    // items of MIS count as having none. The last case starts with a valid header and item and
    // fails at the FontBold of its second item, when a row-by-row import would already have stored
    // something.
    const Case cases[] = {
        {"items alone of a stored format", itemElement("T01", 99, "0", "0"),
         QStringLiteral("格式[T01]的[DetailLabelFormat]沒有同一檔案中的[HeadLabelFormat]") + none},
        {"a new format and an item of a stored one",
         headerElement("HeadLabelFormat", "NW2") + itemElement("NW2", 1, "0", "0") +
             itemElement("T01", 1, "0", "0"),
         QStringLiteral("格式[T01]的[DetailLabelFormat]沒有同一檔案中的[HeadLabelFormat]") + none},
        {"no format element at all", "<Other><LabelID>T01</LabelID></Other>",
         QStringLiteral("檔案中沒有任何標籤格式（HeadLabelFormat、DetailLabelFormat）") + none},
        {"a misspelled header and its items",
         headerElement("headlabelformat", "MIS") + itemElement("MIS", 1, "0", "0") +
             itemElement("MIS", 2, "0", "0"),
         QStringLiteral("格式[MIS]的[DetailLabelFormat]沒有同一檔案中的[HeadLabelFormat]") + none},
        {"a stored format with one more item",
         headerElement("HeadLabelFormat", "X1") + itemElement("X1", 7, "0", "0"),
         QStringLiteral("格式[X1]") + there},
        {"a stored format in other letter case", headerElement("HeadLabelFormat", "t01"),
         QStringLiteral("格式[t01]") + there},
        {"a format whose items are stored without a header",
         headerElement("HeadLabelFormat", "ORPH") + itemElement("ORPH", 2, "0", "0"),
         QStringLiteral("格式[ORPH]") + there},
        {"a new format after a stored one",
         headerElement("HeadLabelFormat", "X1") + headerElement("HeadLabelFormat", "NEW") +
             itemElement("NEW", 1, "0", "0"),
         QStringLiteral("格式[X1]") + there},
        {"one format twice",
         headerElement("HeadLabelFormat", "NEW") + headerElement("HeadLabelFormat", "new"),
         QStringLiteral("格式[new]在檔案中出現不只一次") + none},
        {"one item twice",
         headerElement("HeadLabelFormat", "NEW") + itemElement("NEW", 1, "0", "0") +
             itemElement("NEW", 1, "1", "0"),
         QStringLiteral("格式[NEW]的項目[1]在檔案中出現不只一次") + none},
        {"a whole format and then a broken item",
         headerElement("HeadLabelFormat", "NEW") + itemElement("NEW", 1, "0", "0") +
             itemElement("NEW", 2, "x", "0"),
         QStringLiteral(
             "格式檔案的內容不完整或不正確，未匯入任何資料\r\n\r\n第2個[DetailLabelFormat]元素（LabelID："
             "NEW）\r\n欄位[FontBold]的內容[x]不是是否值（1、0）")},
    };
    // Taken after X1 and ORPH are in place, so both belong to the state that has to be preserved.
    const QStringList before = formatRows(env.db());
    const QString path = QDir(env.folder()).filePath(QStringLiteral("hostile.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, kHead + "<dataroot>" + c.rows + "</dataroot>");
        // Prompts of the case before are dropped, so the message list compared below holds those
        // of this case alone.
        env.ui().clear();
        env.ui().expectMessage();
        EXPECT_FALSE(importFormats(env.ctx(), path));
        EXPECT_EQ(env.ui().messageTexts(), QStringList(c.message));
        // One database serves all the cases, so this is checked after each of them. A format that
        // slipped in would also upset later cases, several of which use NEW as an ID that is not
        // yet stored.
        EXPECT_EQ(formatRows(env.db()), before);
    }

    // The same file without the stored format's part goes in whole.
    writeFile(path, kHead + "<dataroot>" + headerElement("HeadLabelFormat", "NW2") +
                        itemElement("NW2", 1, "0", "0") + "</dataroot>");
    env.ui().clear();
    ASSERT_TRUE(importFormats(env.ctx(), path));
    // The two additional rows are one header and one item.
    EXPECT_EQ(formatRows(env.db()).size(), before.size() + 2);
}

// A file that the import must refuse, together with what its message box has to say.
struct BadFile
{
    // This also becomes the last part of the test's name, so it must be unique and made of
    // characters GoogleTest accepts there, without blanks or hyphens.
    const char* name;
    QByteArray content;
    // Matched as a prefix, because a parse error goes on with details that differ from file to
    // file, such as the error code and the line.
    QString messageStart;
    // A part of the reason the box must name, when the case has one.
    QString reason = {};
};

// Joins the empty database and file helper of XmlExchange with a BadFile parameter, so each bad
// file runs as a test of its own.
class XmlBadFile : public XmlExchange, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(XmlBadFile, IsRefusedWithItsMessage)
{
    const QString path = file(QStringLiteral("bad.xml"));
    writeFile(path, GetParam().content);
    env.ui().expectMessage();
    EXPECT_FALSE(importFormats(env.ctx(), path));
    // This check is fatal because the lines below index the first prompt.
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_EQ(env.ui().prompts()[0].title, QStringLiteral("載入XML檔案"));
    EXPECT_TRUE(env.ui().prompts()[0].text.startsWith(GetParam().messageStart))
        << env.ui().prompts()[0].text.toStdString();
    // An empty reason is contained in any text, so a case without one rests on the prefix alone.
    EXPECT_TRUE(env.ui().prompts()[0].text.contains(GetParam().reason))
        << env.ui().prompts()[0].text.toStdString();
    EXPECT_EQ(count(env.db(), QStringLiteral("HeadLabelFormat")), 0);
}

// The file is well formed and its nested tags take only 35,000 bytes, so what sets it apart is the
// depth of 5000 elements. Without a bound on depth it would parse, and the complaint would be that
// it holds no label format, which is a different message.
QByteArray deepFile()
{
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < 5000; ++i) {
        open += "<d>";
        close += "</d>";
    }
    return kHead + "<dataroot>" + open + close + "</dataroot>";
}

// Each entity repeats the one before it ten times: a is 10 characters, b 100, c 1,000 and d
// 10,000. A short file would thus grow to a label ID of 10,000 characters, and one more level
// would multiply that by ten again.
QByteArray laughs()
{
    return kHead +
           "<!DOCTYPE dataroot [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
           "<dataroot>" +
           headerElement("HeadLabelFormat", "&d;") + "</dataroot>";
}

// A parser that resolved this entity would read a local file and place its text in the label ID,
// from where it could reach the database.
QByteArray external()
{
    return kHead + "<!DOCTYPE dataroot [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><dataroot>" +
           headerElement("HeadLabelFormat", "&x;") + "</dataroot>";
}

// The blanks alone fill the size limit, so the declaration and the root tags take the file past it
// while the XML stays well formed.
QByteArray huge()
{
    return kHead + "<dataroot>" + QByteArray(modXML::kMaxFileBytes, ' ') + "</dataroot>";
}

// The names are numbered because XML forbids the same attribute twice on one element. A count of 2
// gives a0 and a1, each with a leading blank that separates it from whatever stands before it.
QByteArray attributes(int count, const QByteArray& value = "v")
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += " a" + QByteArray::number(i) + "=\"" + value + "\"";
    }
    return text;
}

// One row element carrying attributes, the rest of the file a valid format.
QByteArray withAttributes(int count)
{
    QByteArray head = headerElement("HeadLabelFormat", "Z");
    // The insertion point is offset 16, just behind the name in the opening tag. The result is
    // used with the exact bound for a file that must import and with one attribute more for a file
    // that must not.
    head.insert(int(qstrlen("<HeadLabelFormat")), attributes(count));
    return kHead + "<dataroot>" + head + "</dataroot>";
}

// A root that carries attributes up to the size limit, as many as fit.
QByteArray attributesUpToTheLimit()
{
    QByteArray bytes = kHead + "<dataroot";
    // The margin of 32 bytes keeps the file below the size limit, so that it is refused for its
    // attributes and not for its size. The last attribute adds at most 15 bytes, for an index of
    // ten digits, and the end of the tag adds 2.
    for (int i = 0; bytes.size() < modXML::kMaxFileBytes - 32; ++i) {
        bytes += " a" + QByteArray::number(i) + "=''";
    }
    return bytes + "/>";
}

// Elements that each stay within the per-element bound, together beyond the bound in all.
QByteArray attributesInAll()
{
    const int each = modXML::kMaxAttributesPerElement;
    // Empty values keep the rows short, as the size of the file is bounded too.
    const QByteArray row = "<r" + attributes(each, "") + "/>";
    // The division rounds down, so the additional row takes the sum past the bound even when it
    // divides evenly. With made-up bounds of 10 on one element and 95 in all, this gives 9 + 1
    // rows and 100 attributes.
    return kHead + "<dataroot>" + row.repeated(int(modXML::kMaxAttributes / each) + 1) + "</dataroot>";
}

QByteArray manyComments()
{
    // Each empty comment takes 7 bytes, and there is one more of them than the bound allows. The
    // expected reason counts comments and processing instructions together.
    return kHead + "<dataroot>" + QByteArray("<!---->").repeated(int(modXML::kMaxMarkup) + 1) + "</dataroot>";
}

// Stops before the error code itself, so the cases do not depend on which code the parser reports.
const QString kParse = QStringLiteral("XML檔案載入錯誤\r\n\r\n錯誤代碼：");
const QString kUnknown =
    QStringLiteral("無法識別的XML檔案\r\n\r\n找不到[dataroot]資料元素\r\n請確認此檔案卻為本程式所匯出之格式");

// WrongRoot is well formed and loads, so it gets the message about the missing dataroot element;
// the other files must already fail while loading. The sizes and counts are taken from the
// constants in modXML and follow when a bound changes, except for the depth, which deepFile fixes
// at 5000.
INSTANTIATE_TEST_SUITE_P(
    Files, XmlBadFile,
    ::testing::Values(
        BadFile{"WrongRoot", kHead + "<formats>" + headerElement("HeadLabelFormat", "Z") + "</formats>",
                kUnknown},
        BadFile{"NotWellFormed", kHead + "<dataroot><HeadLabelFormat><LabelID>Z</dataroot>", kParse},
        BadFile{"Empty", QByteArray(), kParse}, BadFile{"EntityExpansion", laughs(), kParse},
        BadFile{"ExternalEntity", external(), kParse}, BadFile{"TooDeep", deepFile(), kParse},
        BadFile{"TooLarge", huge(), kParse},
        BadFile{"TooManyAttributesOnOneElement", withAttributes(modXML::kMaxAttributesPerElement + 1), kParse,
                QStringLiteral("單一元素的屬性數量超過上限")},
        BadFile{"AttributesUpToTheSizeLimit", attributesUpToTheLimit(), kParse,
                QStringLiteral("單一元素的屬性數量超過上限")},
        BadFile{"TooManyAttributesInAll", attributesInAll(), kParse, QStringLiteral("屬性總數超過上限")},
        BadFile{"TooManyComments", manyComments(), kParse, QStringLiteral("註解及處理指令數量超過上限")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XmlExchange, ParseReportNamesLineAndText)
{
    const QString path = file(QStringLiteral("bad.xml"));
    writeFile(path, kHead + "<dataroot>\n<HeadLabelFormat><LabelID>Z</LabelName>\n</dataroot>");
    env.ui().expectMessage();
    EXPECT_FALSE(importFormats(env.ctx(), path));
    const QString text = env.ui().prompts().at(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n錯誤行數：3\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n路徑檔名：file://"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n文字內容：<HeadLabelFormat><LabelID>Z</LabelName>")))
        << text.toStdString();
}

TEST_F(XmlExchange, MissingFileAndNamesAreRefused)
{
    env.ui().expectMessage().expectMessage().expectMessage();
    EXPECT_FALSE(importFormats(env.ctx(), file(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(importFormats(env.ctx(), QString()));
    // The path is missing here too, but the expected message is about the table names, so the
    // empty list is noticed before the file.
    EXPECT_FALSE(modXML::ImportTable(env.ctx(), file(QStringLiteral("missing.xml")), {}));
    EXPECT_EQ(env.ui().messageTexts(),
              QStringList({QStringLiteral("匯出路徑檔名[") + file(QStringLiteral("missing.xml")) +
                               QStringLiteral("]不正確"),
                           QStringLiteral("匯出檔名及路徑不允許空白"),
                           QStringLiteral("匯入資料表名稱不允許空白")}));
}

TEST_F(XmlExchange, ReadingRulesForNamesBooleansAndExtraContent)
{
    // Whitespace between elements, an unknown element, a row name in the wrong case (ignored),
    // column names in other cases and order, booleans as True/False in any case.
    const QByteArray item =
        "<DetailLabelFormat>\n  <FONTBOLD>True</FONTBOLD><labelid>B</labelid><ItemNo>1</ItemNo>"
        "<columnname>車次</columnname><Remark>x</Remark><SetX>1</SetX><SetY>2</SetY>"
        "<Alignment>0</Alignment><FontSize>10</FontSize><FontUnderline>false</FontUnderline>"
        "<FontItalic>FALSE</FontItalic><FontStrikeOut>true</FontStrikeOut></DetailLabelFormat>";
    const QString path = file(QStringLiteral("rules.xml"));
    // The three bytes in front of the declaration are a UTF-8 byte order mark, which the import
    // has to accept.
    writeFile(path, "\xEF\xBB\xBF" + kHead + "<dataroot generated=\"x\">\n  " +
                        headerElement("HeadLabelFormat", "B") + "\n  " +
                        headerElement("headlabelformat", "C") +
                        "\n  <Other><LabelID>D</LabelID></Other>\n  " + item + "\n  " +
                        itemElement("B", 2, "1", "-1") + "\n</dataroot>\n");
    ASSERT_TRUE(importFormats(env.ctx(), path));
    // Items of a file without QR code sizes are text items (size 0).
    EXPECT_EQ(formatRows(env.db()), QStringList({QStringLiteral("B|n|V_車票檢視表||80|50|0|0|80|50|1|1|0|0"),
                                                 QStringLiteral("B|1|車次||1|2|0||10|-1|0|0|-1|0"),
                                                 QStringLiteral("B|2|車次||1|2|0||10|-1|0|-1|0|0")}));
}

TEST_F(XmlExchange, AttributesWithinTheBoundsImport)
{
    // As many attributes as an element may carry, values holding the characters that end a tag.
    QByteArray file = withAttributes(modXML::kMaxAttributesPerElement);
    // This puts a new a0 and a new a1 in the place of the old a0. The next line removes the old
    // a1, because a repeated name would make the file malformed, and so the count is back at the
    // bound. Code that took the first closing bracket for the end of the tag, or paired the quotes
    // wrongly, would go astray on these values.
    file.replace("a0=\"v\"", "a0=\"x='1' > y\" a1='\"=\"'");
    file.replace("a1=\"v\"", "");
    // The local byte array hides the fixture's method of the same name, hence the explicit this.
    const QString path = this->file(QStringLiteral("attributes.xml"));
    writeFile(path, file);
    ASSERT_TRUE(importFormats(env.ctx(), path))
        << env.ui().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(env.db(), QStringLiteral("HeadLabelFormat")), 1);
}

// Items need their header in the same file, but a header needs no items.
TEST_F(XmlExchange, HeaderOnlyFileImportsTheHeader)
{
    const QString path = file(QStringLiteral("head.xml"));
    writeFile(path, kHead + "<dataroot>" + headerElement("HeadLabelFormat", "H") + "</dataroot>");
    ASSERT_TRUE(importFormats(env.ctx(), path));
    EXPECT_EQ(count(env.db(), QStringLiteral("HeadLabelFormat")), 1);
    EXPECT_EQ(count(env.db(), QStringLiteral("DetailLabelFormat")), 0);
}

// A row that lacks a field its table needs, or holds one of the wrong type, refuses the whole file with
// one message naming the element and the field; nothing is stored, not even the rows before it.
TEST_F(XmlExchange, AnIncompleteOrMistypedFormatIsRefusedWhole)
{
    QByteArray noSetX = itemElement("H", 1, "0", "0");
    // The text must match what itemElement writes exactly. If it did not, nothing would be
    // replaced and this case would no longer lack a field; the same holds for the paper width
    // below.
    noSetX.replace("<SetX>1</SetX>", "");
    QByteArray badPaper = headerElement("HeadLabelFormat", "H");
    badPaper.replace("<PaperWidth>80</PaperWidth>", "<PaperWidth>寬</PaperWidth>");
    struct Case
    {
        const char* name;
        QByteArray rows;
        QString element;
        QString why;
    };
    // Elements are counted by name: the item without SetX is the third row of its file but the
    // second DetailLabelFormat. It also repeats item number 1, yet the missing field is what gets
    // reported. The first case lacks many fields and the message names a single one, PaperWidth.
    // When the LabelID is blank, the element is named by its position alone.
    const Case cases[] = {
        {"a header with only its code and name",
         "<HeadLabelFormat><LabelID>MISS</LabelID><LabelName>半個格式</LabelName></HeadLabelFormat>",
         QStringLiteral("第1個[HeadLabelFormat]元素（LabelID：MISS）"),
         QStringLiteral("缺少欄位[PaperWidth]")},
        {"a header length that is no number", badPaper,
         QStringLiteral("第1個[HeadLabelFormat]元素（LabelID：H）"),
         QStringLiteral("欄位[PaperWidth]的內容[寬]不是數字")},
        {"the second item without its position",
         headerElement("HeadLabelFormat", "H") + itemElement("H", 1, "0", "0") + noSetX,
         QStringLiteral("第2個[DetailLabelFormat]元素（LabelID：H）"), QStringLiteral("缺少欄位[SetX]")},
        {"an item whose bold flag is no yes/no",
         headerElement("HeadLabelFormat", "H") + itemElement("H", 1, "maybe", "0"),
         QStringLiteral("第1個[DetailLabelFormat]元素（LabelID：H）"),
         QStringLiteral("欄位[FontBold]的內容[maybe]不是是否值（1、0）")},
        {"a header without a code", headerElement("HeadLabelFormat", ""),
         QStringLiteral("第1個[HeadLabelFormat]元素"), QStringLiteral("欄位[LabelID]空白")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("half.xml"));
        writeFile(path, kHead + "<dataroot>" + c.rows + "</dataroot>");
        env.ui().clear();
        env.ui().expectMessage();
        EXPECT_FALSE(importFormats(env.ctx(), path));
        // Fatal, because the prompt is indexed right after it.
        ASSERT_EQ(env.ui().prompts().size(), 1u);
        const auto& prompt = env.ui().prompts()[0];
        EXPECT_EQ(prompt.title, QStringLiteral("載入XML檔案"));
        EXPECT_EQ(prompt.icon, MsgIcon::Warning);
        EXPECT_EQ(prompt.text, QStringLiteral("格式檔案的內容不完整或不正確，未匯入任何資料\r\n\r\n") +
                                   c.element + QStringLiteral("\r\n") + c.why);
        EXPECT_EQ(count(env.db(), QStringLiteral("HeadLabelFormat")), 0);
        EXPECT_EQ(count(env.db(), QStringLiteral("DetailLabelFormat")), 0);
    }
}

} // namespace
