/*
 * Prints labels through modLabel::PrintLable on recorded fake printers and checks which format,
 * printer and paper a run settles on, and what the user is shown when a format cannot be loaded.
 * The fixture installs its printer state by reference, so a test can change the queues between
 * runs and read the recorded jobs afterwards. The engine keeps its chosen printer from one run to
 * the next, so the order of runs inside a test matters. The last test calls modPrinterSet
 * directly, without a database or a print run.
 */
#include "PrintingFixture.h"

#include "printing/modLabel.h"
#include "printing/modPrinterSet.h"

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("車票編號");
const QString kTitle = QStringLiteral("標籤列印初始化錯誤");

class FormatLoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Two queues differ only in case, so a lookup that ignores case would show up as the wrong
        // printer.
        printers.names = {QStringLiteral("Office"), QStringLiteral("label"), QStringLiteral("Label")};
        printers.defaultName = QStringLiteral("Office");
        installPrinters(printers);
    }

    // Prints one copy of one ticket: the second string of each pair is the number of copies.
    // Returns what the run reports, and the details end up in `printers.jobs` and the prompts.
    bool printOne(const QString& format)
    {
        return modLabel::PrintLable(env.ctx(), 0, format, kKey,
                                    {{QStringLiteral("A0000001"), QStringLiteral("1")}});
    }

    TestEnv env;
    FakePrinters::State printers;
};

TEST_F(FormatLoad, EveryFailureShowsTheWarningAndPrintsNothing)
{
    struct Case
    {
        const char* name;
        TestEnv::Data data;
        QString id;
        QString text;
        // Runs after the printers are installed and before the print run. It gets the state by
        // reference, so the fake backend sees what it changes. Left empty where the stored data
        // alone causes the failure.
        std::function<void(TestEnv&, FakePrinters::State&)> prepare;
    };
    const Case cases[] = {
        {"no format stored and no ID",
         TestEnv::Data::Empty,
         QString(),
         QStringLiteral("無任何自訂標籤格式"),
         {}},
        {"an ID that matches no format", TestEnv::Data::Demo, QStringLiteral("NONE"),
         QStringLiteral("找不到車票列印格式「NONE」\r\n\r\n請至【車票列印格式】確認格式，或至【系統設定】指定預設的車票列印格式"),
         {}},
        {"a format without items", TestEnv::Data::Demo, QStringLiteral("H0"),
         QStringLiteral("車票列印格式「H0」沒有任何列印項目\r\n\r\n請至【車票列印格式】為格式加入列印項目"),
         [](TestEnv& e, FakePrinters::State&) { addFormat(e.db(), QStringLiteral("H0"), {}, {}); }},
        {"a paper size the printer refuses", TestEnv::Data::Demo, QStringLiteral("T01"), QString(),
         [](TestEnv&, FakePrinters::State& p) {
             // Replaces the default paper, which takes any size, with A4 alone. T01 needs a page
             // of 80 x 50 mm, so the run is refused although the format itself loads.
             PrinterPaper fixed;
             fixed.pageSizes = {QPageSize(QPageSize::A4)};
             p.paper[QStringLiteral("Office")] = fixed;
         }},
    };
    for (const Case& c : cases) {
        // Each case has its own database and printers, which replace the fixture's, so neither a
        // stored format nor a chosen printer carries over to the next case.
        TestEnv e(c.data);
        FakePrinters::State p;
        p.names = {QStringLiteral("Office")};
        p.defaultName = QStringLiteral("Office");
        installPrinters(p);
        if (c.prepare) {
            c.prepare(e, p);
        }
        insertSales(e.db(), numberedSales(1));
        e.ui().expectMessage();
        EXPECT_FALSE(
            modLabel::PrintLable(e.ctx(), 0, c.id, kKey, {{QStringLiteral("A0000001"), QStringLiteral("1")}}))
            << c.name;
        // Stops here when there is no prompt, since front() on an empty list is undefined.
        ASSERT_EQ(e.ui().prompts().size(), 1u) << c.name;
        const auto& box = e.ui().prompts().front();
        EXPECT_EQ(box.text, c.text) << c.name;
        EXPECT_EQ(box.title, kTitle) << c.name;
        EXPECT_EQ(box.icon, MsgIcon::Warning) << c.name;
        EXPECT_TRUE(p.jobs.empty()) << c.name;
        EXPECT_EQ(modLabel::State().cnnLabel, nullptr) << c.name << ": the run released the engine's state";
    }
}

TEST_F(FormatLoad, AnEmptyIDTakesTheFirstFormatAndKeepsItsID)
{
    // Stored after the demo formats but sorted before T01, so picking by order of insertion would
    // choose another format.
    addFormat(env.db(), QStringLiteral("A00"), {}, {{{}, QStringLiteral("first"), 0, 0}});
    // Emptied so that the ID checked after the run can only be one that the run wrote itself.
    env.ctx().strLabelID.clear();
    ASSERT_TRUE(printOne(QString()));
    EXPECT_EQ(env.ctx().strLabelID, QStringLiteral("A00"));
    ASSERT_EQ(printers.jobs.size(), 1u);
    ASSERT_EQ(printers.jobs[0].texts.size(), 1);
    EXPECT_EQ(printers.jobs[0].texts[0].text, QStringLiteral("first"));
    EXPECT_EQ(printers.jobs[0].pageSize.name(), QStringLiteral("CSLB-A00"));
}

TEST_F(FormatLoad, ThePrinterIsChosenByItsExactName)
{
    struct Case
    {
        const char* name;
        QString formatPrinter;
        QString used;
    };
    // Runs in this order: a printer chosen by an earlier run stays chosen.
    const Case cases[] = {
        {"no match at first: the default", QStringLiteral("LABEL"), QStringLiteral("Office")},
        {"exact lower case", QStringLiteral("label"), QStringLiteral("label")},
        {"exact capitalised", QStringLiteral("Label"), QStringLiteral("Label")},
        {"no match later: the printer in force stays", QStringLiteral("nowhere"), QStringLiteral("Label")},
    };
    // Numbers the formats P1 to P4. They pile up in one database, so each needs an ID of its own.
    int n = 0;
    for (const Case& c : cases) {
        FormatGeometry g;
        g.printer = c.formatPrinter;
        const QString id = QStringLiteral("P%1").arg(++n);
        addFormat(env.db(), id, g, {{{}, QStringLiteral("x"), 0, 0}});
        // Leaves one job to count per run. The engine's chosen printer is not part of this list
        // and survives the clearing, which the last case needs: "nowhere" matches nothing and the
        // run stays on "Label" from the case before.
        printers.jobs.clear();
        ASSERT_TRUE(printOne(id)) << c.name;
        ASSERT_EQ(printers.jobs.size(), 1u) << c.name;
        EXPECT_EQ(printers.jobs[0].printer, c.used) << c.name;
    }
}

// P2 names no printer, so it would stay on the queue that P1 chose. With that queue gone, the run
// has to go back to the default.
TEST_F(FormatLoad, APrinterThatWasRemovedGivesWayToTheDefault)
{
    FormatGeometry g;
    g.printer = QStringLiteral("label");
    addFormat(env.db(), QStringLiteral("P1"), g, {{{}, QStringLiteral("x"), 0, 0}});
    addFormat(env.db(), QStringLiteral("P2"), {}, {{{}, QStringLiteral("x"), 0, 0}});
    ASSERT_TRUE(printOne(QStringLiteral("P1")));
    // Removes the lower-case name only. "Label" is still there, so ending up on "Office" also
    // shows that a name differing in case is no substitute.
    printers.names.removeAll(QStringLiteral("label"));
    ASSERT_TRUE(printOne(QStringLiteral("P2")));
    ASSERT_EQ(printers.jobs.size(), 2u);
    EXPECT_EQ(printers.jobs[1].printer, QStringLiteral("Office"));
}

// Three labels on a sheet of 2 x 2 cells leave the fourth cell free. If the position carried over,
// the second run would start there, with its first text at x = 30 + 1 = 31 and y = 20 + 1 = 21
// instead of 1 and 1.
TEST_F(FormatLoad, EveryRunStartsInTheFirstCell)
{
    FormatGeometry g;
    g.cols = 2;
    g.rows = 2;
    g.labelWidth = 30;
    g.labelHeight = 20;
    addFormat(env.db(), QStringLiteral("C22"), g, {{{}, QStringLiteral("x"), 1, 1}});
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("C22"), kKey,
                                         {{QStringLiteral("a"), QStringLiteral("3")}}));
    }
    ASSERT_EQ(printers.jobs.size(), 2u);
    for (const Recording& job : printers.jobs) {
        ASSERT_EQ(job.texts.size(), 3);
        EXPECT_DOUBLE_EQ(job.texts[0].x, 1);
        EXPECT_DOUBLE_EQ(job.texts[0].y, 1);
    }
}

TEST_F(FormatLoad, AFailedReadIsReportedWithTheFormatValues)
{
    // A count of rows beyond a 16-bit number cannot be read into the format.
    addFormat(env.db(), QStringLiteral("BIG"), {}, {{{}, QStringLiteral("x"), 0, 0}});
    env.db().execute(
        QStringLiteral(R"(UPDATE "HeadLabelFormat" SET "LabelRows" = 99999 WHERE "LabelID" = 'BIG')"));
    env.ui().expectErrorReport(3);
    EXPECT_FALSE(printOne(QStringLiteral("BIG")));
    // The single prompt is the error report itself, so a warning box on top of it would make the
    // count two.
    ASSERT_EQ(env.ui().prompts().size(), 1u) << "leaving shows no warning box";
    const QString report = env.ui().prompts().front().text;
    EXPECT_TRUE(
        report.contains(QStringLiteral("例外程序　　　　：modLabel.Initial\r\nhWnd　　　　　　：0\r\n"
                                       "LabelID 　　　　：BIG\r\nsSQL　　　　　　：SELECT \"DataTable\"")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nstrSourceTableName：V_車票檢視表\r\n")));
    // The paper size and the column count are the FormatGeometry defaults, which shows that the
    // report carries values read before the failure. For the rows and the two gaps only the
    // captions are checked, not the values.
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nsngPaperWidth 　：100\r\nsngPaperHeight　：80\r\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nintLabelCols　　：1\r\nintLabelRows　　：")));
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nsngLabelHD　　　：")));
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nsngLabelVD　　　：")));
    EXPECT_TRUE(printers.jobs.empty());
}

TEST(PaperForm, APrinterPrintsOnPagesOfTheFormatSize)
{
    struct Case
    {
        const char* name;
        PrinterPaper paper;
        float width, height;
        bool taken;
        // Name expected on the recorded page: the printer's own name if it lists a page of that
        // size, otherwise "CSLB-" and the format's ID. Not looked at when `taken` is false.
        QString pageName;
    };
    PrinterPaper withLabel;
    withLabel.pageSizes = {QPageSize(QPageSize::A4),
                           QPageSize(QSizeF(80, 50), QPageSize::Millimeter, QStringLiteral("Label 80x50"))};
    PrinterPaper fixedOnly;
    fixedOnly.pageSizes = {QPageSize(QPageSize::A4)};
    // Custom sizes within limits: a width of 100 mm lies between 20 and 110 and is taken, while
    // 120 is refused.
    PrinterPaper limited = anySize();
    limited.minimumSize = QSizeF(20, 20);
    limited.maximumSize = QSizeF(110, 300);
    const Case cases[] = {
        {"a page of that size under any name is used", withLabel, 80, 50, true,
         QStringLiteral("Label 80x50")},
        {"any size: a page named after the format", anySize(), 80, 50, true, QStringLiteral("CSLB-T01")},
        {"a size with a tenth of a millimetre", anySize(), 80.1f, 50.3f, true, QStringLiteral("CSLB-T01")},
        {"only fixed sizes and none fits", fixedOnly, 80, 50, false, {}},
        {"wider than the printer takes", limited, 120, 50, false, {}},
        {"within the printer's limits", limited, 100, 50, true, QStringLiteral("CSLB-T01")},
        {"a size of zero", anySize(), 0, 50, false, {}},
    };
    for (const Case& c : cases) {
        TestEnv env;
        FakePrinters::State p;
        p.names = {QStringLiteral("Office")};
        p.defaultName = QStringLiteral("Office");
        p.paper[QStringLiteral("Office")] = c.paper;
        installPrinters(p);
        // Has no WHERE, so every stored format gets the size, though only T01 is printed.
        env.db().execute(
            QStringLiteral(R"(UPDATE "HeadLabelFormat" SET "PaperWidth" = ?, "PaperHeight" = ?)"),
            {double(c.width), double(c.height)});
        insertSales(env.db(), numberedSales(1));
        // A message is announced only for a refused size; an accepted one is expected to print
        // without a box.
        if (!c.taken) {
            env.ui().expectMessage();
        }
        EXPECT_EQ(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey,
                                       {{QStringLiteral("A0000001"), QStringLiteral("1")}}),
                  c.taken)
            << c.name;
        if (c.taken) {
            ASSERT_EQ(p.jobs.size(), 1u) << c.name;
            const QSizeF mm = p.jobs[0].pageSize.size(QPageSize::Millimeter);
            // The tolerance is half a thousandth of a millimetre, the most that rounding to whole
            // thousandths can shift a size.
            EXPECT_NEAR(mm.width(), c.width, 0.0005) << c.name;
            EXPECT_NEAR(mm.height(), c.height, 0.0005) << c.name;
            EXPECT_EQ(p.jobs[0].pageSize.name(), c.pageName) << c.name;
        } else {
            EXPECT_TRUE(p.jobs.empty()) << c.name;
        }
    }
}

TEST(PaperForm, SearchByNameOrSize)
{
    PrinterPaper paper;
    // The last two pages have the same size, so a search by size has to stop at position 2, while
    // "second" at position 3 can be reached only by name.
    paper.pageSizes = {QPageSize(QPageSize::A4),
                       QPageSize(QSizeF(80, 50), QPageSize::Millimeter, QStringLiteral("CSLB-T01")),
                       QPageSize(QSizeF(80, 50), QPageSize::Millimeter, QStringLiteral("second"))};
    struct Case
    {
        const char* name;
        QString formName;
        float w, h;
        qint16 mode;
        // Counted from 1 in the order of `pageSizes`; 0 means that nothing was found.
        qint16 position;
        QString found;
    };
    const Case cases[] = {
        {"by size: the first of that size", QStringLiteral("ignored"), 80, 50, modPrinterSet::SearchBySize, 2,
         QStringLiteral("CSLB-T01")},
        {"by size: A4 in thousandths", {}, 210, 297, modPrinterSet::SearchBySize, 1, QStringLiteral("A4")},
        {"by size: none clears the name", QStringLiteral("x"), 81, 50, modPrinterSet::SearchBySize, 0, {}},
        {"by name", QStringLiteral("second"), 0, 0, modPrinterSet::SearchByName, 3, QStringLiteral("second")},
        {"by name is exact", QStringLiteral("SECOND"), 0, 0, modPrinterSet::SearchByName, 0, {}},
    };
    for (const Case& c : cases) {
        // A copy, because GetFormName takes the name as input and also writes its result there: a
        // search by size overwrites "ignored" with "CSLB-T01".
        QString name = c.formName;
        EXPECT_EQ(modPrinterSet::GetFormName(c.w, c.h, name, paper, c.mode), c.position) << c.name;
        EXPECT_EQ(name, c.found) << c.name;
    }
    // As a float, 80.1 is slightly less than 80.1, about 80.0999985, so cutting off the fraction
    // instead of rounding could give 80099.
    EXPECT_EQ(modPrinterSet::Thousandths(80.1f), 80100);
    EXPECT_EQ(modPrinterSet::Thousandths(50.0f), 50000);
    // 0.0625 and 0.1875 are exact in binary, so 62.5 and 187.5 are true halves. One goes down to
    // 62 and the other up to 188, which rules out both always rounding halves up and always
    // rounding them down.
    EXPECT_EQ(modPrinterSet::Thousandths(0.0625f), 62) << "a half rounds to the even neighbour";
    EXPECT_EQ(modPrinterSet::Thousandths(0.1875f), 188) << "a half rounds to the even neighbour";
}

} // namespace
