/*
 * Checks the report workbooks by writing them to a temporary folder and reading the saved files
 * back, so the assertions concern the file itself and not the calls that made it. A sample report
 * passes through WriteWorkbook and XlsxReader to verify cells, styles, borders, footer and page
 * setup. Other tests call the helpers directly: the page layout for a width, the number of rows
 * copied, the fitted column widths and the check that a grid has data. Failures must throw and
 * leave an existing file as it was.
 */
#include "XlsxReader.h"

#include "ScriptedInteraction.h"
#include "core/QrlError.h"
#include "reports/modExcel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using modExcel::Orientation;

namespace {

// Four columns and three rows put the grid in A7:D10, which the cell references in the tests rely
// on. Changing its size moves the expected borders, merges and last row.
ReportGrid sampleGrid()
{
    ReportGrid g;
    g.headings = {QStringLiteral("車票編號"), QStringLiteral("起站名稱"), QStringLiteral("票別"), QStringLiteral("應收金額")};
    g.rows = {{QStringLiteral("A0000001"), QStringLiteral("嘉義"), QStringLiteral("全票"), QStringLiteral("100")},
              {QStringLiteral("A0000002"), QStringLiteral("北門"), QStringLiteral("半票"), QStringLiteral("50")},
              {QStringLiteral("A0000003"), QStringLiteral("竹崎"), QStringLiteral("(已退票)"), QStringLiteral("30")}};
    return g;
}

// The title serves as both the sheet's name and the text of A2, and the line goes to A3. Column
// widths are left unset here; a test that needs them fills them in.
modExcel::WorkbookReport sampleReport()
{
    modExcel::WorkbookReport r;
    r.title = QStringLiteral("每日營收統計");
    r.line = QStringLiteral("發售日期：2026/12/18");
    r.grid = sampleGrid();
    return r;
}

struct LayoutCase
{
    const char* name;
    int width;
    Orientation orientation;
    int zoom;
};

class PageLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

// The width alone decides both values, so the bands can be tested without writing a file.
TEST_P(PageLayoutTest, OrientationAndZoomFollowTheWidth)
{
    const LayoutCase& c = GetParam();
    const modExcel::PageLayout page = modExcel::PageLayoutForWidth(c.width);
    EXPECT_EQ(page.orientation, c.orientation);
    EXPECT_EQ(page.zoom, c.zoom);
}

// Neighbouring widths pin the edges of the bands: 550 and 551 part zoom 100 from 98, 653 and 654
// part portrait from landscape, 926 and 927 part 85 from 80. The case names become test names,
// which GoogleTest limits to letters, digits and underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    Bands, PageLayoutTest,
    ::testing::Values(LayoutCase{"nothing_keeps_the_default_zoom", 0, Orientation::Portrait, 100},
                      LayoutCase{"p550", 550, Orientation::Portrait, 100}, LayoutCase{"p551", 551, Orientation::Portrait, 98},
                      LayoutCase{"p566", 566, Orientation::Portrait, 95}, LayoutCase{"p595", 595, Orientation::Portrait, 90},
                      LayoutCase{"p611", 611, Orientation::Portrait, 87}, LayoutCase{"p620", 620, Orientation::Portrait, 87},
                      LayoutCase{"p625", 625, Orientation::Portrait, 85}, LayoutCase{"p653", 653, Orientation::Portrait, 85},
                      LayoutCase{"l654", 654, Orientation::Landscape, 100}, LayoutCase{"l700", 700, Orientation::Landscape, 100},
                      LayoutCase{"l810", 810, Orientation::Landscape, 93}, LayoutCase{"l849", 849, Orientation::Landscape, 90},
                      LayoutCase{"l888", 888, Orientation::Landscape, 85}, LayoutCase{"l926", 926, Orientation::Landscape, 85},
                      LayoutCase{"l927", 927, Orientation::Landscape, 80}, LayoutCase{"l1000", 1000, Orientation::Landscape, 80},
                      LayoutCase{"l1034", 1034, Orientation::Landscape, 70}, LayoutCase{"l1141", 1141, Orientation::Landscape, 70},
                      LayoutCase{"l1142", 1142, Orientation::Landscape, 100}),
    [](const auto& info) { return std::string(info.param.name); });

class WorkbookTest : public ::testing::Test
{
protected:
    // Returns the path so that the call can be passed straight to XlsxReader. A second write under
    // the same name in one test replaces the first book.
    QString write(const modExcel::WorkbookReport& report, const QString& name = QStringLiteral("book.xlsx"))
    {
        const QString path = QDir(dir.path()).filePath(name);
        modExcel::WriteWorkbook(path, report);
        return path;
    }
    // The folder and its books are removed when the fixture is destroyed, after each test.
    QTemporaryDir dir;
};

TEST_F(WorkbookTest, SheetLayoutTitlesAndFrame)
{
    const XlsxReader book(write(sampleReport()));

    EXPECT_EQ(book.sheetNames(), QStringList{QStringLiteral("每日營收統計")});
    // The merged title rows span exactly the grid's columns, so four headings make them end at D.
    EXPECT_TRUE(book.merges().contains(QStringLiteral("A1:D1")));
    EXPECT_TRUE(book.merges().contains(QStringLiteral("A2:D2")));
    EXPECT_EQ(book.value(QStringLiteral("A2")), QStringLiteral("每日營收統計"));
    EXPECT_EQ(book.style(QStringLiteral("A1")).fontSize, 18);
    EXPECT_EQ(book.style(QStringLiteral("A2")).fontSize, 16);
    EXPECT_EQ(book.style(QStringLiteral("A2")).fontName, QStringLiteral("標楷體"));
    EXPECT_EQ(book.style(QStringLiteral("A2")).horizontal, QStringLiteral("center"));
    EXPECT_EQ(book.value(QStringLiteral("A3")), QStringLiteral("發售日期：2026/12/18"));

    // The grid from row 7: headings, then the rows as shown; whole numbers become numbers.
    const ReportGrid g = sampleGrid();
    for (int c = 0; c < g.columnCount(); ++c) {
        EXPECT_EQ(book.value(XlsxReader::ref(7, c + 1)), g.headings.at(c));
        for (int r = 0; r < g.rowCount(); ++r) {
            EXPECT_EQ(book.value(XlsxReader::ref(8 + r, c + 1)), g.rows.at(r).at(c)) << r << "," << c;
        }
    }
    EXPECT_EQ(book.lastRow(), 10);

    const auto head = book.style(QStringLiteral("B7"));
    EXPECT_TRUE(head.bold);
    EXPECT_EQ(head.horizontal, QStringLiteral("center"));
    EXPECT_EQ(head.fillPattern, QStringLiteral("solid"));
    EXPECT_EQ(head.fillColor, QStringLiteral("FFC0C0C0"));
    EXPECT_EQ(head.fontName, QStringLiteral("Arial"));
    const auto cell = book.style(QStringLiteral("B9"));
    EXPECT_FALSE(cell.bold);
    EXPECT_NE(cell.fillPattern, QStringLiteral("solid"));
    EXPECT_EQ(cell.fontSize, 11);

    struct Edge
    {
        const char* ref;
        const char* left;
        const char* right;
        const char* top;
        const char* bottom;
    };
    // The outline of the whole grid is medium and the lines inside it are thin. A7 is the top left
    // corner, so its left and top edges are medium; D10 is the opposite corner, with right and
    // bottom medium; B9 touches no outer edge and is thin all round.
    const Edge edges[] = {
        {"A7", "medium", "thin", "medium", "thin"},   {"D7", "thin", "medium", "medium", "thin"},
        {"B9", "thin", "thin", "thin", "thin"},       {"A9", "medium", "thin", "thin", "thin"},
        {"A10", "medium", "thin", "thin", "medium"},  {"D10", "thin", "medium", "thin", "medium"},
    };
    for (const Edge& e : edges) {
        const auto s = book.style(QString::fromLatin1(e.ref));
        EXPECT_EQ(s.left, QLatin1String(e.left)) << e.ref;
        EXPECT_EQ(s.right, QLatin1String(e.right)) << e.ref;
        EXPECT_EQ(s.top, QLatin1String(e.top)) << e.ref;
        EXPECT_EQ(s.bottom, QLatin1String(e.bottom)) << e.ref;
    }

    // In Excel's footer codes &C centres the text, &P is the page number, &N the number of pages,
    // and a quoted name after & switches the font. The digits thus print in one font and the
    // Chinese text in another.
    EXPECT_EQ(book.footer(),
              QStringLiteral("&C第&\"Times New Roman,標準\"&P&\"新細明體,標準\"頁／共&\"Times New Roman,標準\"&N&\"新細明體,標準\"頁"));
    EXPECT_TRUE(book.centredHorizontally());
}

TEST_F(WorkbookTest, PageFollowsTheColumnsWidth)
{
    struct Case
    {
        double width;
        const char* orientation;
        int zoom;
    };
    for (const Case c : {Case{620, "portrait", 87}, Case{700, "landscape", 100}, Case{1000, "landscape", 80}}) {
        modExcel::WorkbookReport r = sampleReport();
        // The shares add up to the whole width: 620 is split into 248, 186, 124 and 62. The page
        // must follow the sum of the columns, giving the same results as the bands tested above.
        r.columnWidths = {c.width * 0.4, c.width * 0.3, c.width * 0.2, c.width * 0.1};
        const XlsxReader book(write(r, QStringLiteral("w%1.xlsx").arg(c.width)));
        EXPECT_EQ(book.orientation(), QLatin1String(c.orientation)) << c.width;
        EXPECT_EQ(book.scale(), c.zoom) << c.width;
    }
}

TEST_F(WorkbookTest, CopyingStopsAtTheFirstEmptyRow)
{
    modExcel::WorkbookReport r = sampleReport();
    // The empty row goes in after the first ticket, so the two tickets behind it are dropped as
    // well: one row is copied and the sheet ends at row 8.
    r.grid.rows.insert(1, QStringList{QString(), QString(), QString(), QString()});
    EXPECT_EQ(modExcel::CopiedRowCount(r.grid), 1);
    const XlsxReader book(write(r));
    EXPECT_EQ(book.lastRow(), 8);
    // The closing border belongs to the last row copied, not to the last row of the grid passed
    // in.
    EXPECT_EQ(book.style(QStringLiteral("A8")).bottom, QStringLiteral("medium"));
    EXPECT_FALSE(book.hasCell(QStringLiteral("A9")));
}

TEST_F(WorkbookTest, FittedWidthsFollowTheLongestText)
{
    ReportGrid g;
    g.headings = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The longest text of the third column is in its second row, so measuring only the first row
    // would fail. Only the order of the widths is compared, not their values.
    g.rows = {{QStringLiteral("abcd"), QStringLiteral("竹崎車站"), QStringLiteral("x")},
              {QStringLiteral("ab"), QString(), QStringLiteral("a much longer text")}};
    const QList<double> w = modExcel::FittedColumnWidths(g);
    ASSERT_EQ(w.size(), 3);
    EXPECT_GT(w[1], w[0]) << "four Chinese characters take more room than four letters";
    EXPECT_GT(w[2], w[1]);
}

TEST_F(WorkbookTest, ReplacesAnOlderFileAndKeepsItWhenWritingFails)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("book.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older report");
    }
    modExcel::WorkbookReport tooLong = sampleReport();
    // Excel allows at most 32767 characters in a cell, so 40000 make the write fail. The older
    // file must survive this byte for byte, which is why the failing write comes before the
    // successful one.
    tooLong.grid.rows[0][1] = QString(40000, QLatin1Char('x'));
    EXPECT_THROW(modExcel::WriteWorkbook(path, tooLong), QrlError);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("older report"));
    }

    modExcel::WriteWorkbook(path, sampleReport());
    EXPECT_EQ(XlsxReader(path).value(QStringLiteral("A8")), QStringLiteral("A0000001"));
}

TEST_F(WorkbookTest, UnwritablePlacesThrow)
{
    const QString file = QDir(dir.path()).filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Two different obstacles: a parent that is a file and so cannot hold the book, and a target
    // that is itself an existing folder.
    EXPECT_THROW(modExcel::WriteWorkbook(file + QStringLiteral("/book.xlsx"), sampleReport()), QrlError);
    EXPECT_THROW(modExcel::WriteWorkbook(dir.path(), sampleReport()), QrlError);
}

TEST(GridHasDataTest, RefusesGridsWithoutData)
{
    struct Case
    {
        const char* name;
        QStringList headings;
        QList<QStringList> rows;
        bool hasData;
    };
    const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
    // Data means at least two columns and a row with text in its first or second cell. A row
    // filled only from the third cell on counts as empty, and so does a one-column grid whose cell
    // is filled.
    const Case cases[] = {
        {"heading row only", two, {}, false},
        {"one column", {QStringLiteral("a")}, {{QStringLiteral("x")}}, false},
        {"first two cells empty", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         {{QString(), QString(), QStringLiteral("x")}}, false},
        {"second cell filled", two, {{QString(), QStringLiteral("x")}}, true},
        {"first cell filled", two, {{QStringLiteral("x"), QString()}}, true},
    };
    for (const Case& c : cases) {
        ScriptedInteraction ui;
        // The warning is queued only where one is due. A grid with data must pass without a
        // prompt, and a new ui for each case keeps the prompt counts separate.
        if (!c.hasData) {
            ui.expectMessage(MsgResult::Ok);
        }
        ReportGrid g{c.headings, c.rows};
        EXPECT_EQ(modExcel::GridHasData(ui, g), c.hasData) << c.name;
        if (c.hasData) {
            EXPECT_TRUE(ui.prompts().empty()) << c.name;
        } else {
            ASSERT_EQ(ui.prompts().size(), 1u) << c.name;
            const auto& p = ui.prompts().front();
            EXPECT_EQ(p.text, QStringLiteral("無資料，無法列印！"));
            EXPECT_EQ(p.title, QStringLiteral("列印"));
            EXPECT_EQ(p.icon, MsgIcon::Warning);
        }
    }
}

} // namespace
