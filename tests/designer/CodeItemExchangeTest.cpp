/*
 * Takes the side of a code item through an XML export and import and through the designer's item
 * grid. The first test exports T01 from a filled database, imports it into an empty one and
 * compares the stored values; the second opens the window on the same changed row and reads the
 * grid cells. Both begin by writing 18.5 to item 15, a value whose fraction a whole-number step
 * would lose.
 */
#include "TestEnv.h"
#include "designer/FormatExchange.h"
#include "designer/FormatStore.h"
#include "designer/frmTicketFormat.h"

#include <QTableWidget>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, which would satisfy a check that some text is
// absent, so the export is asserted before its file is read.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CodeItemExchange, AFormatWithACodeKeepsItsSizeAndOthersStayAsTheyWere)
{
    TestEnv from;
    from.db().execute(QStringLiteral(
        R"(UPDATE "DetailLabelFormat" SET "QRSize" = 18.5 WHERE "LabelID" = 'T01' AND "ItemNo" = 15)"));
    const QString withCode = QDir(from.folder()).filePath(QStringLiteral("with-code.xml"));
    ASSERT_TRUE(FormatExchange::ExportFormat(from.ctx(), QStringLiteral("T01"), withCode));
    const QByteArray xml = readAll(withCode);
    EXPECT_TRUE(xml.contains("<QRSize>18.5</QRSize>"));
    // One code in the format is enough for the element to be written for the items without a code
    // too, as 0.
    EXPECT_TRUE(xml.contains("<QRSize>0</QRSize>"));

    TestEnv into(TestEnv::Data::Empty);
    ASSERT_TRUE(FormatExchange::ImportFormats(into.ctx(), withCode));
    EXPECT_EQ(
        into.db()
            .scalar(QStringLiteral(
                R"(SELECT "QRSize" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 15)"))
            .toDouble(),
        18.5);
    // The imported zeros stay zeros, so item 15 alone counts as a code.
    EXPECT_EQ(into.db()
                  .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "QRSize" > 0)"))
                  .toInt(),
              1);

    // A format without a code is written without the element, as files were before code items.
    from.db().execute(QStringLiteral(R"(UPDATE "DetailLabelFormat" SET "QRSize" = 0)"));
    const QString plain = QDir(from.folder()).filePath(QStringLiteral("plain.xml"));
    ASSERT_TRUE(FormatExchange::ExportFormat(from.ctx(), QStringLiteral("T01"), plain));
    EXPECT_FALSE(readAll(plain).contains("QRSize"));
}

} // namespace

namespace {

TEST(CodeItemDesigner, TheItemGridShowsTheCodeSize)
{
    TestEnv env;
    env.db().execute(QStringLiteral(
        R"(UPDATE "DetailLabelFormat" SET "QRSize" = 18.5 WHERE "LabelID" = 'T01' AND "ItemNo" = 15)"));
    frmTicketFormat window(env.ctx());
    window.show();
    ASSERT_NE(window.flxData->horizontalHeaderItem(FormatStore::ColQRSize), nullptr);
    EXPECT_EQ(window.flxData->horizontalHeaderItem(FormatStore::ColQRSize)->text(),
              QStringLiteral("QR碼(mm)"));
    // Item numbers start at 1 and grid rows at 0: row 14 is item 15, and row 13 is its neighbour
    // without a code.
    ASSERT_NE(window.flxData->item(14, FormatStore::ColQRSize), nullptr);
    EXPECT_EQ(window.flxData->item(14, FormatStore::ColQRSize)->text(), QStringLiteral("18.5"));
    EXPECT_EQ(window.flxData->item(13, FormatStore::ColQRSize)->text(), QStringLiteral("0"));
}

} // namespace
