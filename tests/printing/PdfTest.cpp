/*
 * Prints tickets with no printer backend and inspects the resulting PDF files with the poppler
 * command line tools. The fixture clears both the backend and the output file first. A run then
 * either creates a file in the tickets folder and tells the user where it is, or writes silently
 * to the file set through SetPdfOutput. Page count and page size are read back from the finished
 * file and compared with the format's millimetres.
 */
#include "PrintingFixture.h"
#include "TestEnv.h"

#include "printing/modLabel.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("車票編號");

// Gives an empty string if the program cannot start, takes longer than a minute or exits with an
// error. The caller's check on the text then fails instead of the test hanging.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfInfo
{
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
};

// Fills the fields only if both the page count and the size are found. After a failed call all
// stay 0, so the check of the page count fails.
PdfInfo pdfInfo(const QString& file)
{
    PdfInfo info;
    const QString text = run(QStringLiteral("pdfinfo"), {file});
    const auto pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(text);
    const auto size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(text);
    if (pages.hasMatch() && size.hasMatch()) {
        info.pages = pages.captured(1).toInt();
        info.widthPt = size.captured(1).toDouble();
        info.heightPt = size.captured(2).toDouble();
    }
    return info;
}

// An inch is 25.4 mm or 72 points, so 80 mm gives 226.77 points.
double mmToPt(double mm)
{
    return mm * 72.0 / 25.4;
}

// The PDF writer gives page boxes in whole points.
constexpr double kPointRounding = 0.5;

class Pdf : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
            QRL_SKIP_MISSING("pdfinfo (poppler-utils)");
        }
        // Other tests in the same process may have left a backend or a file path in the engine,
        // and either would send the tickets elsewhere.
        modLabel::SetPrinterBackend(nullptr);
        modLabel::SetPdfOutput(QString());
    }
    // The path lives in the engine, not in the fixture, so it would otherwise still be set for the
    // next test.
    void TearDown() override { modLabel::SetPdfOutput(QString()); }

    TestEnv env;
};

TEST_F(Pdf, WithoutAPrinterTheTicketsGoToAFileInTheTicketsFolder)
{
    insertSales(env.db(), numberedSales(3));
    modLabel::LabelData data;
    for (const Sale& s : numberedSales(3)) {
        data.append({s.ticket, QStringLiteral("1")});
    }
    env.ui().expectMessage();
    ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey, data));

    const QStringList files =
        QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")});
    // The engine picks the file name, so the test finds it by listing the folder. There must be
    // exactly one entry before first() is used.
    ASSERT_EQ(files.size(), 1);
    const QString file = env.folder() + QStringLiteral("/tickets/") + files.first();
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_EQ(env.ui().prompts()[0].icon, MsgIcon::Information);
    EXPECT_TRUE(env.ui().prompts()[0].text.contains(QDir::toNativeSeparators(file)))
        << "the clerk is told where";

    const PdfInfo info = pdfInfo(file);
    EXPECT_EQ(info.pages, 3);
    EXPECT_NEAR(info.widthPt, mmToPt(80), kPointRounding);
    EXPECT_NEAR(info.heightPt, mmToPt(50), kPointRounding);
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {file}).contains(QStringLiteral("UMing")))
        << "the Ming face is embedded";
    // 103 is the price of the third sale, 100 + 3, so this text comes from the last ticket.
    EXPECT_TRUE(
        run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(QStringLiteral("NT$ 103")));

    // A second run beside the first keeps both files.
    env.ui().expectMessage();
    ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey, data));
    EXPECT_EQ(QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")}).size(), 2);
}

TEST_F(Pdf, ARunThatPrintsNothingWritesNoFile)
{
    env.ui().clear();
    ASSERT_TRUE(
        modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey, {{QString(), QStringLiteral("1")}}));
    // A run without any label to print still counts as a success, but leaves neither an empty PDF
    // nor a message about one.
    EXPECT_TRUE(
        QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")}).isEmpty());
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(Pdf, AGivenFileTakesTheTicketsOfAWideSheet)
{
    // Four columns of 40 mm and two rows of 20 mm fit on 170.5 x 60 mm and give 8 cells. Nine
    // tickets therefore fill one page and put one label on a second.
    FormatGeometry g;
    g.paperWidth = 170.5f;
    g.paperHeight = 60;
    g.cols = 4;
    g.rows = 2;
    addFormat(env.db(), QStringLiteral("W42"), g, {{kKey, {}, 2, 2, 0, QStringLiteral("細明體"), 9}});
    insertSales(env.db(), numberedSales(9));
    const QString out = env.folder() + QStringLiteral("/out.pdf");
    modLabel::SetPdfOutput(out);
    modLabel::LabelData data;
    for (const Sale& s : numberedSales(9)) {
        data.append({s.ticket, QStringLiteral("1")});
    }
    ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("W42"), kKey, data));
    const PdfInfo info = pdfInfo(out);
    EXPECT_EQ(info.pages, 2);
    EXPECT_NEAR(info.widthPt, mmToPt(170.5), kPointRounding);
    EXPECT_NEAR(info.heightPt, mmToPt(60), kPointRounding);
    EXPECT_TRUE(env.ui().prompts().empty()) << "a given file needs no message";
}

} // namespace
