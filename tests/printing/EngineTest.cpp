/*
 * Drives the label engine and checks where each text lands, on which page, in which font, and what
 * is reported when a lookup fails. The Engine fixture joins a scratch office with recording
 * printers: a test stores sales and a format, prints, and reads the texts back from the Recording.
 * Jobs pile up in the printers' state until a test clears them, so a test that prints more than
 * once empties the list in between. Previews draw into a PreviewCanvas instead and are checked by
 * its pixels. Error prompts are answered from a queue that must be filled before the run.
 * PlanCells and Faces are tested directly, without the fixture.
 */
#include "PrintingFixture.h"

#include "core/Settings.h"

#include <algorithm>
#include <cmath>

#include "core/Fonts.h"
#include "printing/PreviewCanvas.h"
#include "printing/modLabel.h"

#include <gtest/gtest.h>

namespace {

// Serves twice: as the key column by which a ticket's row is found, and as a printed column whose
// text shows which ticket was drawn.
const QString kKey = QStringLiteral("車票編號");

// One entry per sale, in the order given, which is the order the tests expect on paper. The copies
// are text because the engine reads the number itself; CopiesAndSkippedEntries tries the odd ones.
modLabel::LabelData entries(const QList<Sale>& sales, const QString& copies = QStringLiteral("1"))
{
    modLabel::LabelData data;
    for (const Sale& s : sales) {
        data.append({s.ticket, copies});
    }
    return data;
}

// One character is one millimetre, so positions can be checked by hand.
double charWidth(const QString& text, const QFont&)
{
    return text.size();
}

// GoogleTest builds a new fixture for each test, so every test starts with its own office and an
// empty list of jobs.
class Engine : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The only printer is also the default one. PrintLable is given no printer name, so the
        // tests that save a correction save it under defaultName.
        printers.names = {QStringLiteral("Label")};
        printers.defaultName = QStringLiteral("Label");
        printers.width = charWidth;
        installPrinters(printers);
    }

    // Prints with the format and returns the one job it made.
    const Recording& print(const QString& format, const modLabel::LabelData& data)
    {
        EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, format, kKey, data));
        // Holds only if the list was empty before the call, so clear printers.jobs before printing
        // a second time.
        EXPECT_EQ(printers.jobs.size(), 1u);
        // A failed expectation does not stop the test, so there must be something to refer to when
        // no job was made. Otherwise the reference points into printers.jobs and dies when that
        // list is cleared; a test that compares two runs keeps a copy.
        static const Recording none;
        return printers.jobs.empty() ? none : printers.jobs.back();
    }

    TestEnv env;
    FakePrinters::State printers;
};

TEST(PlanCells, FillsRowsThenSheetsAndStopsAPreviewAtTheFirstFullSheet)
{
    struct Case
    {
        const char* name;
        qint16 cols, rows;
        QList<qint16> copies;
        bool preview;
        QList<std::array<int, 3>> cells; // col, row, new page before
        // Cells count from 1 along the rows: on a 2x2 sheet cell 3 is column 1 of row 2.
        int firstCell = 1;
    };
    // The copies row traced: with 2 columns and 1 row, {2, 0, 1} puts the first entry into (1,1)
    // and (2,1), gives the second entry no cell, and starts a new page for the third at (1,1). The
    // break belongs to the cell that needs it, never to the one that filled the sheet, so a full
    // last sheet is not followed by a blank one.
    const QList<Case> cases = {
        {"1x1, three tickets: a new page before the second and third only",
         1,
         1,
         {1, 1, 1},
         false,
         {{1, 1, 0}, {1, 1, 1}, {1, 1, 1}}},
        {"2x3, seven tickets: six on the first sheet, one on the second",
         2,
         3,
         {1, 1, 1, 1, 1, 1, 1},
         false,
         {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}, {1, 3, 0}, {2, 3, 0}, {1, 1, 1}}},
        {"2x3 preview of eight tickets stops after the first sheet",
         2,
         3,
         {1, 1, 1, 1, 1, 1, 1, 1},
         true,
         {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}, {1, 3, 0}, {2, 3, 0}}},
        {"copies fill consecutive cells; skipped entries take none",
         2,
         1,
         {2, 0, 1},
         false,
         {{1, 1, 0}, {2, 1, 0}, {1, 1, 1}}},
        {"a sheet filled exactly starts no further page", 2, 1, {1, 1}, false, {{1, 1, 0}, {2, 1, 0}}},
        {"2x2 from cell 3 of a used sheet: the rest of it, then a new one",
         2,
         2,
         {1, 1, 1},
         false,
         {{1, 2, 0}, {2, 2, 0}, {1, 1, 1}},
         3},
        {"a first cell beyond the sheet is its first cell", 2, 1, {1}, false, {{1, 1, 0}}, 3},
        {"zero columns and rows count as one: no blank first page",
         0,
         0,
         {1, 1},
         false,
         {{1, 1, 0}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        const QList<modLabel::CellPlacement> plan =
            modLabel::PlanCells(c.cols, c.rows, c.copies, c.preview, c.firstCell);
        // Must stop the test when the sizes differ, as the loop uses the plan's index to read the
        // expected cells.
        ASSERT_EQ(plan.size(), c.cells.size()) << c.name;
        for (qsizetype i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].col, c.cells[i][0]) << c.name << " #" << i;
            EXPECT_EQ(plan[i].row, c.cells[i][1]) << c.name << " #" << i;
            EXPECT_EQ(plan[i].newPageBefore, c.cells[i][2] != 0) << c.name << " #" << i;
        }
    }
}

TEST_F(Engine, OneByOneCellsGiveOnePagePerTicket)
{
    insertSales(env.db(), numberedSales(3));
    addFormat(env.db(), QStringLiteral("F11"), {}, {{kKey, {}, 5, 6}});
    const Recording& job = print(QStringLiteral("F11"), entries(numberedSales(3)));
    EXPECT_EQ(job.pages, 3);
    // Three pages take two calls, because the first page is there once the job is open.
    EXPECT_EQ(job.newPageCalls, 2);
    EXPECT_TRUE(job.ended);
    ASSERT_EQ(job.texts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(job.texts[i].page, i + 1);
        EXPECT_EQ(job.texts[i].text, numberedSales(3)[i].ticket);
        // With the default geometry an item's own position is its position on the page, and it is
        // the same on each page.
        EXPECT_DOUBLE_EQ(job.texts[i].x, 5);
        EXPECT_DOUBLE_EQ(job.texts[i].y, 6);
    }
}

TEST_F(Engine, CellsAreFilledRowByRowWithMarginsAndGaps)
{
    insertSales(env.db(), numberedSales(7));
    // The step from cell to cell is the label plus the gap: 40 + 2 = 42 mm across and 20 + 5 = 25
    // mm down.
    FormatGeometry g;
    g.cols = 2;
    g.rows = 3;
    g.marginLeft = 3;
    g.marginTop = 4;
    g.labelWidth = 40;
    g.labelHeight = 20;
    g.hd = 2;
    g.vd = 5;
    addFormat(env.db(), QStringLiteral("F23"), g, {{kKey, {}, 1, 2}});
    const Recording& job = print(QStringLiteral("F23"), entries(numberedSales(7)));
    ASSERT_EQ(job.texts.size(), 7);
    // Column, row and page of each ticket. The sixth is in column 2, row 3, so its text stands at
    // 3 + 1 + 42 = 46 mm across and 4 + 2 + 50 = 56 mm down; the seventh is back in the first
    // cell, on page 2.
    const int cells[7][3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {2, 2, 1}, {1, 3, 1}, {2, 3, 1}, {1, 1, 2}};
    for (int i = 0; i < 7; ++i) {
        const auto& t = job.texts[i];
        EXPECT_EQ(t.page, cells[i][2]) << i;
        EXPECT_NEAR(t.x, 3 + 1 + (cells[i][0] - 1) * 42, 1e-4) << i;
        EXPECT_NEAR(t.y, 4 + 2 + (cells[i][1] - 1) * 25, 1e-4) << i;
    }
    EXPECT_EQ(job.newPageCalls, 1);
}

// A printer of this workstation that prints off by a millimetre or two: every item of every cell moves
// by its correction there, and only there.
TEST_F(Engine, APrintersCorrectionMovesEveryItemPrintedThere)
{
    insertSales(env.db(), numberedSales(3));
    FormatGeometry g;
    g.cols = 2;
    g.rows = 1;
    g.marginLeft = 3;
    g.marginTop = 4;
    g.hd = 2;
    addFormat(env.db(), QStringLiteral("C21"), g, {{kKey, {}, 1, 2}, {{}, QStringLiteral("站"), 10, 12}});
    // A copy, not a reference, because the next line clears the list that holds the job. Two items
    // on three tickets make the six texts expected below.
    const Recording plain = print(QStringLiteral("C21"), entries(numberedSales(3)));
    printers.jobs.clear();
    // Positive x moves right and negative y moves up: the first text goes from (4, 6) to (5.5,
    // 5.25).
    ASSERT_TRUE(Settings::savePrinterCorrection(printers.defaultName, {1.5, -0.75}));
    // The second printer's much larger correction must not show in the print. Its name holds a
    // slash, and the value is read back below under the same name.
    ASSERT_TRUE(Settings::savePrinterCorrection(QStringLiteral("另一台/印表機"), {9, 9}));
    const Recording moved = print(QStringLiteral("C21"), entries(numberedSales(3)));
    printers.jobs.clear();
    ASSERT_EQ(moved.texts.size(), plain.texts.size());
    ASSERT_EQ(moved.texts.size(), 6);
    for (qsizetype i = 0; i < moved.texts.size(); ++i) {
        EXPECT_NEAR(moved.texts[i].x, plain.texts[i].x + 1.5, 1e-4) << i;
        EXPECT_NEAR(moved.texts[i].y, plain.texts[i].y - 0.75, 1e-4) << i;
        EXPECT_EQ(moved.texts[i].page, plain.texts[i].page) << i;
    }
    EXPECT_EQ(Settings::printerCorrection(QStringLiteral("另一台/印表機")).x, 9);
    // Back to no correction: the entry goes and the print is where the format says.
    ASSERT_TRUE(Settings::savePrinterCorrection(printers.defaultName, {}));
    const Recording again = print(QStringLiteral("C21"), entries(numberedSales(3)));
    EXPECT_NEAR(again.texts[0].x, plain.texts[0].x, 1e-4);
}

// The calibration page: rulers from the sheet's edges and a cross 10 mm inside every cell, all moved by
// the printer's correction as tickets are.
TEST_F(Engine, TheCalibrationPageMarksEveryCellWhereTicketsGo)
{
    // The paper is 90 by 30 mm with a tick at each millimetre, both edges included, hence 91 and
    // 31 ticks. The cells start 40 + 2 = 42 mm apart.
    FormatGeometry g;
    g.paperWidth = 90;
    g.paperHeight = 30;
    g.cols = 2;
    g.rows = 1;
    g.marginLeft = 3;
    g.marginTop = 4;
    g.labelWidth = 40;
    g.hd = 2;
    addFormat(env.db(), QStringLiteral("K21"), g, {{kKey, {}, 1, 2}});
    ASSERT_TRUE(Settings::savePrinterCorrection(printers.defaultName, {1.5, -0.75}));
    ASSERT_TRUE(modLabel::PrintCalibration(env.ctx(), 0, QStringLiteral("K21")));
    ASSERT_EQ(printers.jobs.size(), 1u);
    const Recording& job = printers.jobs.back();
    EXPECT_TRUE(job.ended);
    // Rulers and crosses arrive together as the rectangles of a single code, so they are looked up
    // in one list.
    ASSERT_EQ(job.codes.size(), 1);
    const QList<QRectF>& marks = job.codes[0].rects;
    // Looks for a rectangle anywhere in the list, so the order of drawing does not matter, and
    // allows for rounding in the sums.
    const auto has = [&](const QRectF& r) {
        return std::any_of(marks.cbegin(), marks.cend(), [&](const QRectF& m) {
            return std::abs(m.x() - r.x()) < 1e-4 && std::abs(m.y() - r.y()) < 1e-4 &&
                   std::abs(m.width() - r.width()) < 1e-4 && std::abs(m.height() - r.height()) < 1e-4;
        });
    };
    // 91 ticks across, 31 down, two crosses of two bars each.
    EXPECT_EQ(marks.size(), 91 + 31 + 4);
    // The 10 mm tick of the top ruler, the 5 mm tick of the left one.
    EXPECT_TRUE(has(QRectF(1.5 + 10 - 0.1, -0.75, 0.2, 6)));
    // A tick is 0.2 mm thick and centred on its millimetre, so this one starts at 5 - 0.1 - 0.75 =
    // 4.15 mm from the top. It is 4 mm long where the tick at 10 mm is 6 mm long.
    EXPECT_TRUE(has(QRectF(1.5, -0.75 + 5 - 0.1, 4, 0.2)));
    // The crosses' horizontal bars, centred 10 mm inside each cell's corner.
    EXPECT_TRUE(has(QRectF(1.5 + 3 + 10 - 5, -0.75 + 4 + 10 - 0.1, 10, 0.2)));
    // The second cell's bar begins at 1.5 + 3 + 42 + 10 - 5 = 51.5 mm and is 10 mm long, which
    // puts its centre at 56.5 mm.
    EXPECT_TRUE(has(QRectF(1.5 + 3 + 42 + 10 - 5, -0.75 + 4 + 10 - 0.1, 10, 0.2)));
    // The label names the place the format asks for, 3 + 42 + 10 = 55 and 4 + 10 = 14, without the
    // correction that moves the mark itself.
    const bool labelled = std::any_of(job.texts.cbegin(), job.texts.cend(), [](const Recording::Text& t) {
        return t.text == QStringLiteral("55, 14 mm");
    });
    EXPECT_TRUE(labelled);
}

TEST_F(Engine, CopiesAndSkippedEntries)
{
    insertSales(env.db(), numberedSales(1));
    addFormat(env.db(), QStringLiteral("F11"), {}, {{kKey, {}, 0, 0}});
    const QString t = numberedSales(1)[0].ticket;
    struct Case
    {
        const char* name;
        modLabel::LabelEntry entry;
        int printed;
    };
    // Copies that are zero, negative, empty or not a number skip the entry, as an empty key does.
    // A skipped entry is no failure: PrintLable still returns true.
    const Case cases[] = {
        {"two copies", {t, QStringLiteral("2")}, 2},
        {"a half rounds to even", {t, QStringLiteral("2.5")}, 2},
        {"zero", {t, QStringLiteral("0")}, 0},
        {"negative", {t, QStringLiteral("-1")}, 0},
        {"not a number", {t, QStringLiteral("x")}, 0},
        {"empty copies", {t, QString()}, 0},
        {"empty key", {QString(), QStringLiteral("1")}, 0},
    };
    for (const Case& c : cases) {
        printers.jobs.clear();
        EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("F11"), kKey, {c.entry})) << c.name;
        // A run with nothing to print may leave no job or a job without texts; both count as 0
        // here.
        const int printed = printers.jobs.empty() ? 0 : int(printers.jobs.back().texts.size());
        EXPECT_EQ(printed, c.printed) << c.name;
        for (int i = 0; i < printed; ++i) {
            EXPECT_EQ(printers.jobs.back().texts[i].text, t) << c.name;
        }
    }
    // Looked at once after all the cases: none of the skipped entries may have raised a prompt.
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(Engine, NoReservedSeatPrintsOnlyInTheSeatTrainAndCarriageColumns)
{
    // Car, seat and train 0 stand for a ticket without a reserved seat. The price is 0 too, to
    // show that a zero elsewhere stays a plain "0".
    Sale unreserved;
    unreserved.ticket = QStringLiteral("A0000009");
    unreserved.car = 0;
    unreserved.seat = 0;
    unreserved.train = 0;
    unreserved.price = 0;
    insertSales(env.db(), {unreserved});
    // Two of these columns carry a pattern. The words for no reserved seat replace the whole
    // formatted text, so neither the prefix before the train number nor the suffix after the seat
    // number is printed.
    addFormat(env.db(), QStringLiteral("FS"), {},
              {{QStringLiteral("車廂編號"), {}, 0, 0},
               {QStringLiteral("座位編號"), {}, 0, 5},
               {QStringLiteral("車次"), QStringLiteral("\"車次 \"0"), 0, 10},
               {QStringLiteral("票價"), {}, 0, 15},
               {QStringLiteral("車程別"), {}, 0, 20},
               {QStringLiteral("座位編號"), QStringLiteral("0\"號\""), 0, 25}});
    const Recording& job = print(QStringLiteral("FS"), {{unreserved.ticket, QStringLiteral("1")}});
    QStringList texts;
    for (const auto& t : job.texts) {
        texts << t.text;
    }
    EXPECT_EQ(texts,
              QStringList({QStringLiteral("(不對號)"), QStringLiteral("(不對號)"), QStringLiteral("(不對號)"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("(不對號)")}));
}

TEST_F(Engine, AlignmentUsesTheMeasuredWidth)
{
    insertSales(env.db(), numberedSales(1));
    const QString twenty = QStringLiteral("12345678901234567890");
    // The last two numbers of an item are its y and its alignment. The text has 20 characters and
    // so is 20 mm wide: from SetX 30 it starts at 30 when left aligned, at 30 - 20 = 10 when right
    // aligned and at 30 - 10 = 20 when centred. Alignment 7 is no known value and falls back to
    // left.
    addFormat(
        env.db(), QStringLiteral("FA"), {},
        {{{}, twenty, 30, 0, 0}, {{}, twenty, 30, 1, 1}, {{}, twenty, 30, 2, 2}, {{}, twenty, 30, 3, 7}});
    const Recording& job = print(QStringLiteral("FA"), entries(numberedSales(1)));
    ASSERT_EQ(job.texts.size(), 4);
    EXPECT_NEAR(job.texts[0].x, 30, 1e-4) << "left";
    EXPECT_NEAR(job.texts[1].x, 10, 1e-4) << "right edge at SetX";
    EXPECT_NEAR(job.texts[2].x, 20, 1e-4) << "centred on SetX";
    EXPECT_NEAR(job.texts[3].x, 30, 1e-4) << "any other value is left";
}

TEST_F(Engine, FaceAndSizeCarryOverBetweenItemsAndTickets)
{
    insertSales(env.db(), numberedSales(2));
    // Three items on two tickets give six texts, ticket by ticket. This first item names no face
    // or size, so it prints in 細明體 10 on the first ticket but in 標楷體 14 on the second, where the
    // last ticket's font is still in force. Only bold starts afresh with each item.
    FormatItem first{kKey, {}, 0, 0};
    FormatItem kai{kKey, {}, 0, 5, 0, QStringLiteral("標楷體"), 14, true};
    FormatItem inherit{kKey, {}, 0, 10};
    addFormat(env.db(), QStringLiteral("FF"), {}, {first, kai, inherit});
    const Recording& job = print(QStringLiteral("FF"), entries(numberedSales(2)));
    ASSERT_EQ(job.texts.size(), 6);
    struct Expect
    {
        const char* name;
        QString family;
        double size;
        bool bold;
    };
    const Expect expected[] = {
        {"first item of the run: the run's face and the printer's size", QStringLiteral("細明體"), 10, false},
        {"an item's own face and size", QStringLiteral("標楷體"), 14, true},
        {"empty face and size 0 keep what is in force; bold is set by every item", QStringLiteral("標楷體"),
         14, false},
        {"the next ticket starts with what the last one left", QStringLiteral("標楷體"), 14, false},
        {"own face again", QStringLiteral("標楷體"), 14, true},
        {"kept", QStringLiteral("標楷體"), 14, false},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(job.texts[i].family, expected[i].family) << expected[i].name;
        EXPECT_DOUBLE_EQ(job.texts[i].pointSize, expected[i].size) << expected[i].name;
        EXPECT_EQ(job.texts[i].bold, expected[i].bold) << expected[i].name;
    }
}

TEST_F(Engine, TheRunStartsWithTheMingFaceWhateverTheLastRunLeft)
{
    insertSales(env.db(), numberedSales(1));
    addFormat(env.db(), QStringLiteral("FK"), {}, {{kKey, {}, 0, 0, 0, QStringLiteral("標楷體"), 16}});
    addFormat(env.db(), QStringLiteral("FE"), {}, {{kKey, {}, 0, 0}});
    print(QStringLiteral("FK"), entries(numberedSales(1)));
    // Empties just the list of jobs. The printer's font size stays as the first run left it, and
    // the check for 16 below rests on that.
    printers.jobs.clear();
    const Recording& job = print(QStringLiteral("FE"), entries(numberedSales(1)));
    ASSERT_EQ(job.texts.size(), 1);
    EXPECT_EQ(job.texts[0].family, QStringLiteral("細明體"));
    // The size is the printer's, which the last run left at 16.
    EXPECT_DOUBLE_EQ(job.texts[0].pointSize, 16);
}

TEST_F(Engine, FixedTextsAndMissingRows)
{
    // An item's second field has two meanings: without a column it is the fixed text itself, with
    // a column it is the pattern for the stored value. No sales are inserted, so the ticket
    // printed below has no row.
    addFormat(env.db(), QStringLiteral("FT"), {},
              {{{}, QString(), 0, 0},
               {{}, QStringLiteral("翠嶺 100 Kaohsiung"), 0, 5},
               {kKey, {}, 0, 10},
               {QStringLiteral("票價"), QStringLiteral("\"NT$ \"#,##0"), 0, 15}});
    const Recording& job = print(QStringLiteral("FT"), {{QStringLiteral("Z9999999"), QStringLiteral("1")}});
    // A missing row drops no item: all four are drawn, the two bound to a column with an empty
    // text, and nobody is asked anything.
    ASSERT_EQ(job.texts.size(), 4);
    EXPECT_EQ(job.texts[0].text, QString()) << "an empty fixed text prints nothing visible";
    EXPECT_EQ(job.texts[1].text, QStringLiteral("翠嶺 100 Kaohsiung")) << "a fixed text prints as written";
    EXPECT_EQ(job.texts[2].text, QString()) << "no row: an empty value";
    EXPECT_EQ(job.texts[3].text, QString()) << "no row: the empty value formatted";
    EXPECT_TRUE(env.ui().prompts().empty());
}

// Stored dates reach the formatter as dates: without a pattern in the office's form, with a named
// format as that format reads a date.
TEST_F(Engine, StoredDatesPrintAsDates)
{
    struct Case
    {
        const char* name;
        const char* column;
        const char* pattern;
        QString expected;
    };
    // The dates are the defaults of Sale, so changing those changes the expected texts here. A
    // column that holds only a date prints without a time, and one that holds a moment prints with
    // it unless the pattern leaves the time out.
    const QList<Case> cases = {
        {"travel date without a pattern", "乘車日期", "", QStringLiteral("2026/12/20")},
        {"sale moment without a pattern", "購票日期", "", QStringLiteral("2026/12/18 09:00:00")},
        {"travel date as a long date", "乘車日期", "Long Date", QStringLiteral("2026年12月20日")},
        {"sale moment as a long date", "購票日期", "Long Date", QStringLiteral("2026年12月18日")},
        {"sale moment as a short time", "購票日期", "Short Time", QStringLiteral("09:00")},
        {"travel date's weekday", "乘車日期", "dddd", QStringLiteral("Sunday")},
        {"price as currency", "票價", "Currency", QStringLiteral("NT$1,250.00")},
    };
    QList<FormatItem> items;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // One item per case, each a millimetre further down, so that the text at index i belongs
        // to case i.
        items.append({QString::fromUtf8(cases[i].column), QString::fromUtf8(cases[i].pattern), 0, float(i)});
    }
    Sale s;
    s.ticket = QStringLiteral("A0000001");
    s.price = 1250;
    insertSales(env.db(), {s});
    addFormat(env.db(), QStringLiteral("FD"), {}, items);
    const Recording& job = print(QStringLiteral("FD"), {{s.ticket, QStringLiteral("1")}});
    ASSERT_EQ(job.texts.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(job.texts[i].text, cases[i].expected) << cases[i].name;
    }
}

// Stored faces and installed families meet in one table, read both ways.
TEST(Faces, StoredNamesAndInstalledFamilies)
{
    struct Case
    {
        const char* stored;
        const char* installed;  // first installed family, "" for none
        const char* storedBack; // what choosing that family in the dialog stores
    };
    // The way back is not always the way there: 細明體 and 新細明體 share an installed family, and
    // choosing that family stores 細明體 for both.
    const Case cases[] = {
        {"細明體", "AR PL UMing TW", "細明體"},       {"新細明體", "AR PL UMing TW", "細明體"},
        {"標楷體", "AR PL UKai TW", "標楷體"},        {"Arial", "Liberation Sans", "Arial"},
        {"Fixedsys", "DejaVu Sans Mono", "Fixedsys"}, {"Noto Serif CJK TC", "", "Noto Serif CJK TC"},
    };
    for (const Case& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const QStringList families = Faces::installedFamilies(stored);
        const QString installed = QString::fromUtf8(c.installed);
        // value(0) gives an empty string for an empty list, which is what a face without a listed
        // family expects.
        EXPECT_EQ(families.value(0), installed) << c.stored;
        // A face without a listed family is asked for by its own name and must come back
        // unchanged.
        EXPECT_EQ(Faces::storedFace(installed.isEmpty() ? stored : installed),
                  QString::fromUtf8(c.storedBack))
            << c.stored;
        QFont f;
        Faces::applyFace(f, stored);
        // The stored name stays first and the installed families follow it, so a machine that has
        // the real face uses it and others fall back.
        EXPECT_EQ(f.families(), QStringList{stored} + families) << c.stored;
    }
    // An empty name, as an item that keeps the font in force has, is shown in the dialog as the
    // Ming face.
    EXPECT_EQ(Faces::dialogFamily(QString()), Faces::dialogFamily(QStringLiteral("細明體")));
}

TEST_F(Engine, TheDemoFormatPrintsTheTicketView)
{
    Sale s;
    s.ticket = QStringLiteral("A0000001");
    s.train = 211;
    s.car = 3;
    s.seat = 14;
    s.price = 1250;
    insertSales(env.db(), {s});
    // T01 is not added here; it comes with the test office. Its values are searched for by text
    // and not by index, so only the number of items is fixed.
    const Recording& job = print(QStringLiteral("T01"), {{s.ticket, QStringLiteral("1")}});
    QStringList texts;
    for (const auto& t : job.texts) {
        texts << t.text;
    }
    EXPECT_EQ(texts.size(), 17);
    EXPECT_TRUE(texts.contains(QStringLiteral("2026/12/20")));
    EXPECT_TRUE(texts.contains(QStringLiteral("車次 211")));
    EXPECT_TRUE(texts.contains(QStringLiteral("3車")));
    EXPECT_TRUE(texts.contains(QStringLiteral("14號")));
    EXPECT_TRUE(texts.contains(QStringLiteral("NT$ 1,250")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2026/12/18 09:00")));
    EXPECT_EQ(job.pageSize.size(QPageSize::Millimeter), QSizeF(80, 50));
    // The page size has a name of its own, ending in the format's id.
    EXPECT_EQ(job.pageSize.name(), QStringLiteral("CSLB-T01"));
}

TEST_F(Engine, UnknownTableOrColumnIsReportedNotRun)
{
    insertSales(env.db(), numberedSales(2));
    struct Case
    {
        const char* name;
        QString table;
        QString column;
        QString keyColumn;
    };
    // The second column holds a double quote and a FROM of its own. It must be taken as one column
    // name that does not exist, and the sales counted after the loop must still be two.
    const Case cases[] = {
        {"unknown column", QStringLiteral("V_車票檢視表"), QStringLiteral("no_such"), kKey},
        {"a column that would change the query", QStringLiteral("V_車票檢視表"),
         QStringLiteral(R"(車票編號" FROM "O_售票紀錄" --)"), kKey},
        {"unknown table", QStringLiteral("V_none"), kKey, kKey},
        {"unknown key column", QStringLiteral("V_車票檢視表"), kKey, QStringLiteral("no_key")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own format, U1 to U4, as all of them share one office.
        const QString id = QStringLiteral("U%1").arg(++n);
        FormatGeometry g;
        g.dataTable = c.table;
        // The second item needs no lookup and could be drawn. That it is missing from the job
        // shows that ignoring a failure gives up the rest of the ticket, not just the failed item.
        addFormat(env.db(), id, g, {{c.column, {}, 0, 0}, {{}, QStringLiteral("after"), 0, 5}});
        env.ui().clear();
        printers.jobs.clear();
        // Ignoring the first ticket's failure skips the rest of that ticket; leaving at the second ends the
        // run.
        env.ui().expectErrorReport(5).expectErrorReport(3);
        // The window handle 7 is an arbitrary value that must turn up again in the report.
        EXPECT_FALSE(modLabel::PrintLable(env.ctx(), 7, id, c.keyColumn, entries(numberedSales(2))))
            << c.name;
        ASSERT_EQ(env.ui().prompts().size(), 2u) << c.name;
        const QString report = env.ui().prompts()[1].text;
        EXPECT_TRUE(
            report.contains(QStringLiteral("例外程序　　　　：modLabel.PrintLable\r\nhWnd　　　　　　：7\r\n"
                                           "LabelD　　　　　：") +
                            id + QStringLiteral("\r\nPrimaryColumnName：") + c.keyColumn +
                            QStringLiteral("\r\nI 　　　　　　　：1\r\nintLabelItems　 ：1\r\n"
                                           "intItemIndex　　：1\r\nstrPrimaryKey 　：A0000002")))
            << c.name << report.toStdString();
        ASSERT_EQ(printers.jobs.size(), 1u);
        EXPECT_TRUE(printers.jobs.back().texts.isEmpty()) << c.name;
        EXPECT_TRUE(printers.jobs.back().aborted) << c.name << ": a run that was left is not sent";
        EXPECT_FALSE(printers.jobs.back().ended) << c.name;
    }
    // The failed lookups changed nothing, and the runs that were left hold nothing the next one needs.
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(), 2);
    EXPECT_EQ(env.db().transactionDepth(), 0);
    env.ui().clear();
    printers.jobs.clear();
    // The same office and printer must print normally after the four runs that were left.
    const Recording& job = print(QStringLiteral("T01"), entries(numberedSales(2)));
    EXPECT_EQ(job.pages, 2);
    EXPECT_TRUE(job.ended);
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(Engine, AStoredValueOutOfRangeIsReportedInWordsNamingItsColumn)
{
    insertSales(env.db(), numberedSales(1));
    // An old file can hold a font size no 16-bit field takes.
    addFormat(env.db(), QStringLiteral("BIG"), FormatGeometry(),
              {{{}, QStringLiteral("big"), 0, 0, 0, QString(), 40000}});
    // The answer 3 leaves the run at the first report, so PrintLable returns false and there is
    // exactly one prompt to read.
    env.ui().expectErrorReport(3);
    EXPECT_FALSE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("BIG"), kKey, entries(numberedSales(1))));
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    const QString report = env.ui().prompts()[0].text;
    EXPECT_TRUE(report.startsWith(
        QStringLiteral("例外編號　　　　：6\r\n例外描述　　　　：欄位「FontSize」的值 40000 "
                       "超出整數可容納的範圍（-32768 至 32767）\r\n")))
        << report.toStdString();
}

TEST_F(Engine, RetryDrawsTheTicketAgainInTheSameCell)
{
    insertSales(env.db(), numberedSales(1));
    FormatGeometry g;
    // This view does not exist, so the fixed text is drawn and the key column after it fails, on
    // the first try and again on the second.
    g.dataTable = QStringLiteral("V_later");
    addFormat(env.db(), QStringLiteral("FR"), g, {{{}, QStringLiteral("first"), 0, 0}, {kKey, {}, 0, 5}});
    modLabel::LabelData data = entries(numberedSales(1));
    // The answers are used in order: 4 retries the ticket after the first failure, 5 ignores the
    // second. The run then ends normally, so PrintLable returns true although a value was never
    // printed.
    env.ui().expectErrorReport(4).expectErrorReport(5);
    EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("FR"), kKey, data));
    ASSERT_EQ(printers.jobs.size(), 1u);
    const Recording& job = printers.jobs.back();
    // Retrying drew the ticket again from its first item in the same cell; ignoring went on after it.
    ASSERT_EQ(job.texts.size(), 2);
    EXPECT_EQ(job.texts[0].text, QStringLiteral("first"));
    EXPECT_EQ(job.texts[1].text, QStringLiteral("first"));
    EXPECT_DOUBLE_EQ(job.texts[0].x, job.texts[1].x);
    EXPECT_EQ(job.pages, 1);
    EXPECT_TRUE(job.ended);
}

TEST_F(Engine, PreviewDrawsTheFirstSheetIntoThePicture)
{
    // Two more tickets than the 2 x 3 sheet has cells, so the preview has to stop at the full
    // sheet.
    insertSales(env.db(), numberedSales(8));
    FormatGeometry g;
    g.cols = 2;
    g.rows = 3;
    g.paperWidth = 80;
    g.paperHeight = 60;
    g.labelWidth = 40;
    g.labelHeight = 20;
    addFormat(env.db(), QStringLiteral("FP"), g, {{kKey, {}, 2, 2, 0, {}, 20}});
    const QColor background(Qt::white);
    PreviewCanvas picture(QSize(177, 225), background);
    EXPECT_TRUE(
        modLabel::PrintLable(env.ctx(), 0, QStringLiteral("FP"), kKey, entries(numberedSales(8)), &picture));
    EXPECT_TRUE(printers.jobs.empty()) << "a preview opens no print job";
    // The sheet keeps its shape (80 × 60 at 177/80 pixels a millimetre), centred, and every cell has ink.
    const QImage& img = picture.image();
    const QRectF sheet = picture.sheetRect();
    // The width decides the scale, as 177 / 80 = 2.21 is less than 225 / 60 = 3.75. The sheet is
    // then 60 x 2.2125 = 132.75 pixels high and starts (225 - 132.75) / 2 = 46.125 pixels from the
    // top.
    const double px = 177 / 80.0;
    EXPECT_NEAR(sheet.width(), 80 * px, 0.01);
    EXPECT_NEAR(sheet.height(), 60 * px, 0.01);
    EXPECT_NEAR(sheet.top(), (225 - 60 * px) / 2, 0.01);
    // True as soon as one pixel differs from the paper's colour, so the rectangle must lie wholly
    // inside the sheet.
    auto inked = [&](QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (img.pixelColor(x, y) != background) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 3; ++r) {
            // Each side is drawn in by 2 pixels, so that neither the paper's edge line nor
            // rounding at a cell's border counts as ink.
            const QRect cell = QRectF(sheet.left() + c * 40 * px, sheet.top() + r * 20 * px, 40 * px, 20 * px)
                                   .toRect()
                                   .adjusted(2, 2, -2, -2);
            EXPECT_TRUE(inked(cell)) << "cell " << c + 1 << "," << r + 1;
        }
    }
    // The sheet covers about y 46 to 179, so 5 and 220 lie well outside it; x 88 is the middle of
    // the picture.
    EXPECT_EQ(img.pixelColor(88, 5), PreviewCanvas::surroundColor()) << "above the sheet";
    EXPECT_EQ(img.pixelColor(88, 220), PreviewCanvas::surroundColor()) << "below the sheet";
    EXPECT_EQ(img.pixelColor(88, int(sheet.top())), PreviewCanvas::edgeColor()) << "the paper's edge";
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(Engine, PreviewScaleFollowsTheSmallerRatio)
{
    addFormat(env.db(), QStringLiteral("FQ"), {}, {{{}, QStringLiteral("x"), 0, 0}});
    PreviewCanvas picture(QSize(200, 100), Qt::white, 25.4); // 200 × 100 mm
    // The list of tickets is empty: the scale comes from the paper and the picture alone. It is
    // read from the engine's state after the run. With the larger ratio 2 the sheet would be 160
    // pixels high in a picture of 100.
    EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("FQ"), kKey, {}, &picture));
    // Paper 100 × 80: ratios 2 and 1.25.
    EXPECT_FLOAT_EQ(modLabel::State().sngPreviewScale, 1.25f);
}

// A text that runs past the paper's edge is cut there on screen, as the paper cuts it.
TEST_F(Engine, PreviewCutsWhatThePaperCutsOff)
{
    insertSales(env.db(), numberedSales(1));
    FormatGeometry g;
    g.paperWidth = 50;
    g.paperHeight = 100;
    g.labelWidth = 50;
    g.labelHeight = 100;
    // Ten full-width characters at 20 points are about 7 mm each, some 70 mm in all. Starting at
    // 30 mm they run far past the paper's 50 mm.
    addFormat(env.db(), QStringLiteral("PP"), g,
              {{{}, QStringLiteral("翠嶺森林火車臨時售票"), 30, 10, 0, {}, 20}});
    // The height decides here, 200 / 100 = 2 pixels a millimetre, so the sheet is 100 pixels wide
    // and leaves 100 free on either side, where text that was not cut would show.
    PreviewCanvas picture(QSize(300, 200), Qt::white);
    EXPECT_TRUE(
        modLabel::PrintLable(env.ctx(), 0, QStringLiteral("PP"), kKey, entries(numberedSales(1)), &picture));
    const QRectF sheet = picture.sheetRect();
    EXPECT_NEAR(sheet.width() / sheet.height(), 0.5, 0.01) << "a portrait sheet stays portrait";
    const QImage& img = picture.image();
    // Both are needed: without ink inside, an empty picture would pass the test for none outside.
    bool inkInside = false;
    bool inkOutside = false;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Whatever is not paper, surround or edge line counts as ink, the softened rims of
            // characters included. The pixel's centre, x + 0.5 and y + 0.5, decides on which side
            // of the sheet's border it lies.
            const bool ink =
                c != Qt::white && c != PreviewCanvas::surroundColor() && c != PreviewCanvas::edgeColor();
            (sheet.contains(QPointF(x + 0.5, y + 0.5)) ? inkInside : inkOutside) |= ink;
        }
    }
    EXPECT_TRUE(inkInside);
    EXPECT_FALSE(inkOutside);
}

} // namespace
