/*
 * Exercises the closing of a day's till, through its window and through the dayclose functions
 * beneath it. Stored sales and a fixed clock determine the figures. Saving a counted amount stores
 * one record and writes a PDF and an XLSX sheet, which are read back here, and the window and the
 * daily report then show the day as closed. A close also decides where the next day's figures
 * begin, so the order of closing, adding sales and computing matters in these tests.
 */
#include "XlsxReader.h"

#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Database.h"
#include "reports/DayClose.h"
#include "reports/frmDayClose.h"
#include "reports/frmReportDaily.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class DayCloseTest : public ::testing::Test
{
  protected:
    // The sales lie on both sides of midnight, and one was sold and refunded on different days, so
    // counting by the wrong date changes a figure. Taking the refund of A0000004 by its sale date,
    // for instance, would give 250 paid back instead of 320.
    void SetUp() override
    {
        env.clock().setNow(QDateTime(QDate(2026, 12, 18), QTime(17, 0)));
        Database& db = env.db();
        // Sold the evening before: yesterday's till.
        storeSale(db, {.ticket = QStringLiteral("A0000001"),
                       .soldAt = QStringLiteral("2026-12-17 20:00:00"),
                       .price = 100,
                       .keepDayTotals = false});
        storeSale(db, {.ticket = QStringLiteral("A0000002"),
                       .soldAt = QStringLiteral("2026-12-18 08:00:00"),
                       .price = 200,
                       .keepDayTotals = false});
        // Sold and refunded today: 300 in, 250 back, the fee of 50 kept.
        storeSale(db, {.ticket = QStringLiteral("A0000003"),
                       .soldAt = QStringLiteral("2026-12-18 09:00:00"),
                       .price = 300,
                       .refunded = true,
                       .refundedAt = QStringLiteral("2026-12-18 10:00:00"),
                       .fee = 50,
                       .keepDayTotals = false});
        // Sold yesterday, refunded today: 70 back.
        storeSale(db, {.ticket = QStringLiteral("A0000004"),
                       .soldAt = QStringLiteral("2026-12-17 10:00:00"),
                       .price = 100,
                       .refunded = true,
                       .refundedAt = QStringLiteral("2026-12-18 11:00:00"),
                       .fee = 30,
                       .keepDayTotals = false});
    }

    // GoogleTest builds a new fixture for each test, so a close saved or a table dropped in one
    // test does not reach the next.
    TestEnv env;
};

TEST_F(DayCloseTest, TheDayIsClosedWithADifferenceOnceAndItsSheetShowsTheFigures)
{
    frmDayClose window(env.ctx());
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("日結作業"));
    // Sales of the 18th are A0000002 and A0000003: 200 + 300 = 500. Refunds of that day are
    // A0000003 and A0000004: 250 + 70 = 320 paid back, with fees of 50 + 30 = 80. Expected cash is
    // 500 - 320 = 180; the fees are already inside it and are not added again.
    const std::pair<QLabel*, const char*> shown[] = {
        {window.sspSaleCount, "2"},    {window.sspSaleAmount, "500"}, {window.sspRefundCount, "2"},
        {window.sspRefundPaid, "320"}, {window.sspRefundFees, "80"},  {window.sspExpected, "180"},
    };
    for (const auto& [label, text] : shown) {
        EXPECT_EQ(label->text(), QString::fromLatin1(text)) << label->objectName().toStdString();
    }
    // The difference follows the typing, before anything is saved: 170 counted - 180 expected =
    // -10, negative when cash is short.
    QTest::keyClicks(window.txtCounted, QStringLiteral("170"));
    EXPECT_EQ(window.sspDifference->text(), QStringLiteral("-10"));

    // Both replies must be queued before the click: Yes for the question, then the notice that the
    // close is done. The question defaults to No, so a stray Enter does not close the day.
    env.ui().expectMessage(MsgResult::Yes).expectMessage();
    QTest::mouseClick(window.sscSave, Qt::LeftButton);
    ASSERT_EQ(env.ui().pending(), 0u);
    EXPECT_EQ(env.ui().prompts().at(0).icon, MsgIcon::Question);
    EXPECT_EQ(env.ui().prompts().at(0).defaultButton, MsgResult::No);
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("〔2026/12/18〕日結完成")));

    const std::optional<dayclose::Close> stored = dayclose::Stored(env.db(), QDate(2026, 12, 18));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->closedAt, QDateTime(QDate(2026, 12, 18), QTime(17, 0)));
    // A day closed while it is still running ends at the moment of closing, not at midnight.
    EXPECT_EQ(stored->figures.to, QDateTime(QDate(2026, 12, 18), QTime(17, 0)));
    EXPECT_EQ(stored->counted, 170);
    EXPECT_EQ(stored->difference(), -10);
    EXPECT_FALSE(stored->workstation.isEmpty());
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT "差額" FROM "O_日結紀錄")")).toInt(), -10);
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT "應有現金" FROM "O_日結紀錄")")).toInt(), 180);

    const QString pdf = dayclose::SheetPath(env.folder(), QDate(2026, 12, 18), QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(env.ui().openedUrls, QStringList{pdf});
    const QString sheet = pdfText(pdf, {QStringLiteral("-layout")});
    for (const char* line :
         {"日結日期：2026/12/18", "應有現金", "180", "實點現金", "170", "差額", "-10", "退票手續費"}) {
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(line))) << line << "\n" << sheet.toStdString();
    }
    const XlsxReader book(dayclose::SheetPath(env.folder(), QDate(2026, 12, 18), QStringLiteral(".xlsx")));
    // The row is searched for by its label and amount together, so the test does not depend on
    // where the sheet places it.
    bool expectedRow = false;
    for (int r = modExcel::GridFirstRow; r <= book.lastRow(); ++r) {
        expectedRow = expectedRow || (book.value(XlsxReader::ref(r, 1)) == QStringLiteral("應有現金") &&
                                      book.value(XlsxReader::ref(r, 2)) == QStringLiteral("180"));
    }
    EXPECT_TRUE(expectedRow);
    // The day's figures are the office's: readable by their owner only.
    for (const QString& suffix : {QStringLiteral(".pdf"), QStringLiteral(".xlsx")}) {
        struct stat st
        {
        };
        ASSERT_EQ(
            ::stat(
                QFile::encodeName(dayclose::SheetPath(env.folder(), QDate(2026, 12, 18), suffix)).constData(),
                &st),
            0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix.toStdString();
    }

    // A second close of the day is refused, in the window and below it.
    EXPECT_FALSE(window.sscSave->isEnabled());
    EXPECT_TRUE(window.sspClosed->text().contains(QStringLiteral("已於 2026/12/18 17:00:00")));
    // Calling Save directly bypasses the disabled button. Even a count that would match the
    // expected 180 must not replace the stored 170 or add a second record.
    EXPECT_EQ(dayclose::Save(env.ctx(), QDate(2026, 12, 18), 180, nullptr), dayclose::Outcome::AlreadyClosed);
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_日結紀錄")")).toInt(), 1);

    // The daily report marks the closed day and only that one.
    frmReportDaily report(env.ctx());
    EXPECT_EQ(report.sspDayClosed->text(), QStringLiteral("已日結（2026/12/18 17:00）"));
    report.txtDate->setText(QStringLiteral("2026/12/17"));
    report.sscQueryClick();
    EXPECT_TRUE(report.sspDayClosed->text().isEmpty());
}

TEST_F(DayCloseTest, WhatIsSoldAfterTheCloseBelongsToTheNextDay)
{
    // This close at 17:00 is the boundary that the first two cases below depend on, so it has to
    // come before Compute is called.
    ASSERT_EQ(dayclose::Save(env.ctx(), QDate(2026, 12, 18), 180, nullptr), dayclose::Outcome::Saved);
    storeSale(env.db(), {.ticket = QStringLiteral("A0000005"),
                         .soldAt = QStringLiteral("2026-12-18 17:30:00"),
                         .price = 60,
                         .keepDayTotals = false});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000006"),
                         .soldAt = QStringLiteral("2026-12-19 09:00:00"),
                         .price = 40,
                         .keepDayTotals = false});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000007"),
                         .soldAt = QStringLiteral("2026-12-19 13:00:00"),
                         .price = 1000,
                         .keepDayTotals = false});

    struct Case
    {
        const char* name;
        QDate day;
        QDateTime now;
        int saleCount;
        qint64 saleAmount;
    };
    // The 19th begins at the close of the 18th, so the sale at 17:30 counts: 60 + 40 = 100 at
    // noon. Closed a day later, it also takes in the 13:00 sale: 1100. The 17th has no close
    // before it and starts at midnight: 100 + 100 = 200, without the sales of the 18th although
    // its closing moment is later.
    const Case cases[] = {
        {"the next day, closed at noon", QDate(2026, 12, 19), QDateTime(QDate(2026, 12, 19), QTime(12, 0)), 2,
         100},
        {"the next day, closed the day after", QDate(2026, 12, 19),
         QDateTime(QDate(2026, 12, 20), QTime(8, 0)), 3, 1100},
        {"a day whose eve was not closed starts at midnight", QDate(2026, 12, 17),
         QDateTime(QDate(2026, 12, 19), QTime(8, 0)), 2, 200},
    };
    for (const Case& c : cases) {
        const dayclose::Figures f = dayclose::Compute(env.db(), c.day, c.now);
        EXPECT_EQ(f.saleCount, c.saleCount) << c.name;
        EXPECT_EQ(f.saleAmount, c.saleAmount) << c.name;
    }
    // The fixture's clock still stands on the 18th, so the 19th cannot be closed yet; the moments
    // in the cases went only to Compute.
    EXPECT_EQ(dayclose::Save(env.ctx(), QDate(2026, 12, 19), 0, nullptr), dayclose::Outcome::FutureDay);
}

TEST_F(DayCloseTest, AnEarlierDatabaseIsToldToUpgrade)
{
    // Without the table both windows must still open: the closing window explains and blocks
    // saving, while the report leaves its mark empty. Neither raises a message.
    env.db().execute(QStringLiteral(R"(DROP TABLE "O_日結紀錄")"));
    frmDayClose window(env.ctx());
    EXPECT_EQ(window.sspClosed->text(), dayclose::MissingTableText());
    EXPECT_FALSE(window.sscSave->isEnabled());
    frmReportDaily report(env.ctx());
    EXPECT_TRUE(report.sspDayClosed->text().isEmpty());
    EXPECT_TRUE(env.ui().prompts().empty());
}

} // namespace
