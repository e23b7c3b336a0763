#include "TestEnv.h"

#include "designer/Preview.h"
#include "printing/PreviewCanvas.h"

#include <gtest/gtest.h>

namespace {

// The preview picture, remembering every text drawn into it.
class RecordingPreview : public PreviewCanvas
{
  public:
    RecordingPreview() : PreviewCanvas(QSize(200, 260), Qt::white) {}
    void drawText(double x, double y, const QString& text, const QFont& font) override
    {
        texts << text;
        PreviewCanvas::drawText(x, y, text, font);
    }
    QStringList texts;
};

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
            env.db().execute(
                QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "車線", "車種") VALUES (?, 2, 2))"),
                {ticketNo(i)});
        }
    }

    TestEnv env;
};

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
    picture.PreviewCanvas::drawText(1, 1, QStringLiteral("old"), QFont());
    EXPECT_TRUE(
        Preview::PrintPreview(env.ctx(), QStringLiteral("P4"), QStringLiteral("V_車票檢視表"), picture));
    EXPECT_TRUE(picture.texts.isEmpty());
    const QImage& image = picture.image();
    bool blank = true;
    for (int y = 0; y < image.height() && blank; ++y) {
        for (int x = 0; x < image.width() && blank; ++x) {
            const QRgb c = image.pixel(x, y);
            blank = c == QColor(Qt::white).rgb() || c == PreviewCanvas::surroundColor().rgb() ||
                    c == PreviewCanvas::edgeColor().rgb();
        }
    }
    EXPECT_TRUE(blank) << "only the sheet, its edge and what surrounds it";
}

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

} // namespace
