/*
 * Draws label formats into the preview picture and checks what appears there and where. PreviewRun
 * stores a format of four labels to a sheet and sells bare tickets; RecordingPreview keeps the
 * drawn texts, so tests can compare ticket numbers without reading pixels. The last test sends one
 * code item through the preview and through a PDF, finds the dark box in both images and compares
 * the two in millimetres. It needs the pdftoppm program.
 */
#include "StoredSale.h"
#include "TestEnv.h"

#include "data/InstallConfig.h"
#include "designer/Preview.h"
#include "printing/PreviewCanvas.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The preview picture, remembering every text drawn into it.
class RecordingPreview : public PreviewCanvas
{
  public:
    RecordingPreview() : PreviewCanvas(QSize(200, 260), Qt::white) {}
    // Records the text and then still draws it, so the picture is the same as with a plain
    // PreviewCanvas.
    void drawText(double x, double y, const QString& text, const QFont& font) override
    {
        texts << text;
        PreviewCanvas::drawText(x, y, text, font);
    }
    QStringList texts;
};

// Gives the number that sell() stores for its i-th ticket, such as A0000003 for 3.
QString ticketNo(int i)
{
    return QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
}

class PreviewRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A sheet of two by two labels that print the ticket number only.
        env.db().execute(QStringLiteral(
            R"(INSERT INTO "HeadLabelFormat" VALUES ('P4', '四張', 'V_車票檢視表', '', 100, 100,
                         0, 0, 50, 50, 2, 2, 0, 0))"));
        env.db().execute(QStringLiteral(
            R"(INSERT INTO "DetailLabelFormat" VALUES ('P4', 1, '車票編號', '', 5, 5, 0, '', 10,
                         0, 0, 0, 0, 0))"));
    }

    void sell(int count)
    {
        for (int i = 1; i <= count; ++i) {
            StoredSale sale = bareSale(ticketNo(i));
            sale.line = 2;
            sale.carriageClass = 2;
            storeSale(env.db(), sale);
        }
    }

    TestEnv env;
};

// Sixty tickets are on sale and four fit the sheet, so the preview must stop there, with the
// lowest numbers first.
TEST_F(PreviewRun, DrawsOnlyTheFirstSheet)
{
    sell(60);
    RecordingPreview picture;
    EXPECT_TRUE(
        Preview::PrintPreview(env.ctx(), QStringLiteral("P4"), QStringLiteral("V_車票檢視表"), picture));
    EXPECT_EQ(picture.texts, QStringList({ticketNo(1), ticketNo(2), ticketNo(3), ticketNo(4)}));
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(PreviewRun, NoTicketsGiveAClearedPage)
{
    RecordingPreview picture;
    picture.prepare(10, 10, 1);
    // The qualified call goes past the recording override: the old text leaves ink in the picture
    // but no entry in texts, so both checks below speak of the preview run alone.
    picture.PreviewCanvas::drawText(1, 1, QStringLiteral("old"), QFont());
    EXPECT_TRUE(
        Preview::PrintPreview(env.ctx(), QStringLiteral("P4"), QStringLiteral("V_車票檢視表"), picture));
    EXPECT_TRUE(picture.texts.isEmpty());
    const QImage& image = picture.image();
    bool blank = true;
    for (int y = 0; y < image.height() && blank; ++y) {
        for (int x = 0; x < image.width() && blank; ++x) {
            const QRgb c = image.pixel(x, y);
            // Any colour other than these three is left-over ink and ends both loops.
            blank = c == QColor(Qt::white).rgb() || c == PreviewCanvas::surroundColor().rgb() ||
                    c == PreviewCanvas::edgeColor().rgb();
        }
    }
    EXPECT_TRUE(blank) << "only the sheet, its edge and what surrounds it";
}

// An empty code is a quiet refusal without a prompt, while a source that has no tickets to select
// ends in an error report that names PrintPreview.
TEST_F(PreviewRun, EmptyLabelIdDrawsNothingAndAnotherSourceIsReported)
{
    sell(2);
    RecordingPreview picture;
    EXPECT_FALSE(Preview::PrintPreview(env.ctx(), QString(), QStringLiteral("V_車票檢視表"), picture));
    EXPECT_TRUE(env.ui().prompts().empty());

    env.ui().expectErrorReport(3);
    EXPECT_FALSE(
        Preview::PrintPreview(env.ctx(), QStringLiteral("P4"), QStringLiteral("O_售票紀錄"), picture));
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().prompts()[0].text.endsWith(QStringLiteral("例外程序　　　　：\tPrintPreview")));
    EXPECT_TRUE(picture.texts.isEmpty());
}

// The box around the black pixels of an image, in millimetres from the top left of `sheet` (pixels),
// at `pxPerMm`.
QRectF blackBox(const QImage& image, const QRectF& sheet, double pxPerMm)
{
    // The box starts inside out and right stays -1 until a dark pixel is found, which is how an
    // image without any is told apart.
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 64) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    // The pixel bounds are inclusive, hence the + 1: pixels 10 to 19 at 10 pixels per millimetre
    // are 1.0 mm wide, not 0.9.
    return QRectF((left - sheet.left()) / pxPerMm, (top - sheet.top()) / pxPerMm,
                  (right + 1 - left) / pxPerMm, (bottom + 1 - top) / pxPerMm);
}

// A code item stands where the paper has it: the preview maps a code and a text through the same
// sheet offset, so the code of a wide, low sheet is not drawn above its place.
TEST_F(PreviewRun, ACodeStandsInThePreviewWhereThePdfHasIt)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        << "pdftoppm (poppler-utils) is needed";
    env.db().execute(
        QStringLiteral(R"(INSERT INTO "HeadLabelFormat" VALUES ('Q1', '碼', 'V_車票檢視表', '', 80, 50,
                         0, 0, 80, 50, 1, 1, 0, 0))"));
    // The code is 18 mm wide and right-aligned at 78 by alignment 1, so its square runs from 60 to
    // 78 across and from 30 to 48 down.
    env.db().execute(
        QStringLiteral(R"(INSERT INTO "DetailLabelFormat" VALUES ('Q1', 1, '車票編號', '', 78, 30, 1, '', 10,
                         0, 0, 0, 0, 18))"));
    sell(1);
    // Written before the preview and the print, which both work from the same folder.
    installconfig::WriteNewCodeSecret(env.folder());

    // The designer's box: 2652 x 3372 twips at 96 dots per inch.
    PreviewCanvas picture(QSize(177, 225), Qt::white);
    ASSERT_TRUE(
        Preview::PrintPreview(env.ctx(), QStringLiteral("Q1"), QStringLiteral("V_車票檢視表"), picture));
    // The sheet is 80 mm wide, so its width in pixels divided by 80 gives the scale. A box of 177
    // pixels allows at most about 2.2 pixels to the millimetre.
    const QRectF shown = blackBox(picture.image(), picture.sheetRect(), picture.sheetRect().width() / 80);

    const QString pdf = QDir(env.folder()).filePath(QStringLiteral("q1.pdf"));
    // Without a printer backend and with a path set, the print goes into that PDF.
    modLabel::SetPrinterBackend(nullptr);
    modLabel::SetPdfOutput(pdf);
    const bool printed = modLabel::PrintLable(env.ctx(), 0, QStringLiteral("Q1"), QStringLiteral("車票編號"),
                                              {{ticketNo(1), QStringLiteral("1")}});
    // The path is cleared before the assertion can leave the test, so later prints do not go into
    // this file.
    modLabel::SetPdfOutput(QString());
    ASSERT_TRUE(printed);
    const QString png = QDir(env.folder()).filePath(QStringLiteral("q1"));
    QProcess p;
    // 254 dots per inch are exactly 10 pixels per millimetre, the scale used for the page below,
    // and -singlefile keeps a page number out of the PNG's name.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, png});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const QRectF paper = blackBox(page, QRectF(), 10);

    // Both within the code's square: right edge at 78 mm, top at 30 mm, 18 mm wide with its white margin.
    ASSERT_FALSE(paper.isEmpty());
    // The bounds are strict because the white margin keeps the dark part inside the square.
    EXPECT_GT(paper.left(), 60);
    EXPECT_LT(paper.right(), 78);
    EXPECT_GT(paper.top(), 30);
    EXPECT_LT(paper.bottom(), 48);
    // A preview pixel is under half a millimetre.
    EXPECT_NEAR(shown.left(), paper.left(), 1.0);
    EXPECT_NEAR(shown.top(), paper.top(), 1.0);
    EXPECT_NEAR(shown.right(), paper.right(), 1.0);
    EXPECT_NEAR(shown.bottom(), paper.bottom(), 1.0);
}

} // namespace
