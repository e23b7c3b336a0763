/*
 * Drives the daily revenue window through its own fields and buttons and checks the list, the six
 * totals and the exported workbook, which is read back from disk with XlsxReader. The tests start
 * from four stored sales, three on 2026-12-18 and one on the day before, and some add more. Sales
 * meant to be in the first listing must be stored before the window is built, because building it
 * already runs a query. Dialogs and messages are scripted: a test announces what it expects before
 * the click that brings it up, then looks at what was recorded.
 */
#include "XlsxReader.h"

#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "reports/frmReportDaily.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int rows(const frmReportDaily& w)
{
    return w.flxMain->model()->rowCount();
}

QString text(const frmReportDaily& w, int row, int column)
{
    return w.flxMain->model()->index(row, column).data().toString();
}

// Three counts, then three amounts, and in both groups sold, refunded, total. The expected lists
// in the tests rely on this order.
QStringList totalsOf(const frmReportDaily& w)
{
    return {w.sspTicketCount->text(),  w.sspCancelTicketCount->text(),  w.sspTotalTicketCount->text(),
            w.sspTicketAmount->text(), w.sspCancelTicketAmount->text(), w.sspTotalAmount->text()};
}

// GoogleTest builds a new fixture object for each test, so env and the sales stored in it are set
// up anew every time.
class frmReportDailyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                             .soldAt = QStringLiteral("2026-12-18 08:10:00"),
                             .price = 100});
        storeSale(env.db(), {.ticket = QStringLiteral("A0000002"),
                             .soldAt = QStringLiteral("2026-12-18 08:20:00"),
                             .price = 200});
        // A refunded ticket counts with its fee and not its price: this one adds 50, so the day
        // comes to 100 + 200 + 50 = 350.
        storeSale(env.db(), {.ticket = QStringLiteral("A0000003"),
                             .soldAt = QStringLiteral("2026-12-18 08:30:00"),
                             .price = 300,
                             .refunded = true,
                             .fee = 50});
        // Lies on the day before, so it must stay out of the first listing, and is large enough to
        // show the thousands separators.
        storeSale(env.db(), {.ticket = QStringLiteral("A0000004"),
                             .soldAt = QStringLiteral("2026-12-17 18:00:00"),
                             .price = 1234567});
    }
    TestEnv env;
};

// No button is pressed here: the constructor alone has to fill in the date, the list and the
// totals.
TEST_F(frmReportDailyTest, OpensOnTodayWithTheDaysTotals)
{
    frmReportDaily w(env.ctx());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("每日營收統計"));
    EXPECT_EQ(w.txtDate->text(), QStringLiteral("2026/12/18"));
    EXPECT_EQ(totalsOf(w), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"),
                                        QStringLiteral("300"), QStringLiteral("50"), QStringLiteral("350")}));
    ASSERT_EQ(rows(w), 3);
    // The amount is the last column and the refund mark stands in the one before it, so the checks
    // count from the right end.
    const int last = w.flxMain->model()->columnCount() - 1;
    EXPECT_EQ(w.flxMain->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("應收金額"));
    EXPECT_EQ(text(w, 0, last), QStringLiteral("100")) << "ticket rows keep their own amounts";
    EXPECT_EQ(text(w, 2, last - 1), QStringLiteral("(已退票)"));
    EXPECT_EQ(text(w, 2, last), QStringLiteral("50"));
    EXPECT_TRUE(w.sscExcel->isEnabled());
}

// One window goes through the cases in turn, so each query must also replace what the case before
// it left on screen, including the state of the export button.
TEST_F(frmReportDailyTest, OtherDaysAndEveryDay)
{
    frmReportDaily w(env.ctx());
    struct Case
    {
        const char* name;
        QString date;
        int rows;
        QStringList totals;
        bool excel;
    };
    // The last date has month 13 and day 45, which selects every sale: 100 + 200 + 1,234,567 =
    // 1,234,867 sold, plus the fee of 50 makes 1,234,917.
    const Case cases[] = {
        {"a day without sales",
         QStringLiteral("2026/12/19"),
         0,
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
          QStringLiteral("0"), QStringLiteral("0")},
         false},
        {"a big amount",
         QStringLiteral("2026/12/17"),
         1,
         {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1,234,567"),
          QStringLiteral("0"), QStringLiteral("1,234,567")},
         true},
        {"no valid date: every sale",
         QStringLiteral("2026/13/45"),
         4,
         {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("1,234,867"),
          QStringLiteral("50"), QStringLiteral("1,234,917")},
         true},
    };
    for (const Case& c : cases) {
        w.txtDate->setText(c.date);
        QTest::mouseClick(w.sscQuery, Qt::LeftButton);
        EXPECT_EQ(rows(w), c.rows) << c.name;
        EXPECT_EQ(totalsOf(w), c.totals) << c.name;
        EXPECT_EQ(w.sscExcel->isEnabled(), c.excel) << c.name;
    }
}

// Closing the calendar refreshes the list by itself; the query button is not used. Escape empties
// the date and lists all four sales, Return puts a date in and narrows the list to its three.
TEST_F(frmReportDailyTest, CancelledCalendarReportsEverySale)
{
    frmReportDaily w(env.ctx());
    // Queued ahead of the click, because the calendar opens during the click and is answered by
    // this handler.
    env.ui().expectDialog(QStringLiteral("frmCalendar"),
                          [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QTest::mouseClick(w.sscSelectDate, Qt::LeftButton);
    EXPECT_EQ(w.txtDate->text(), QString());
    EXPECT_EQ(rows(w), 4);

    env.ui().expectDialog(QStringLiteral("frmCalendar"),
                          [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
    QTest::mouseClick(w.sscSelectDate, Qt::LeftButton);
    EXPECT_EQ(w.txtDate->text(), QStringLiteral("2026/12/18"));
    EXPECT_EQ(rows(w), 3);
}

TEST_F(frmReportDailyTest, ExportWritesTheDaysWorkbookAndOpensIt)
{
    frmReportDaily w(env.ctx());
    // Edited but not queried: the workbook is still the listed day's.
    w.txtDate->setText(QStringLiteral("2026/12/17"));
    QTest::mouseClick(w.sscExcel, Qt::LeftButton);
    // The file name carries the day that was queried, not the one typed afterwards.
    const QString path = QDir(env.folder()).filePath(QStringLiteral("reports/每日營收統計-20261218.xlsx"));
    ASSERT_EQ(env.ui().openedUrls, QStringList{path});
    const XlsxReader book(path);
    // The sheet has the date line in row 3, the column heads in row 7 and tickets from row 8.
    // Three tickets fill rows 8 to 10, which puts the total of 350 in row 11.
    EXPECT_EQ(book.value(QStringLiteral("A3")), QStringLiteral("發售日期：2026/12/18"));
    EXPECT_EQ(book.value(QStringLiteral("A7")), QStringLiteral("發售日期"));
    EXPECT_EQ(book.value(QStringLiteral("B8")), QStringLiteral("A0000001"));
    EXPECT_EQ(book.value(QStringLiteral("J8")), QStringLiteral("100"));
    EXPECT_EQ(book.value(QStringLiteral("I10")), QStringLiteral("(已退票)"));
    EXPECT_EQ(book.value(QStringLiteral("J11")), QStringLiteral("350"));
}

// A ticket sold after the window counted its totals, exported without a new query: the workbook's
// total is the sum of the rows it lists.
TEST_F(frmReportDailyTest, ExportRowsAndTotalAreOneReading)
{
    frmReportDaily w(env.ctx());
    ASSERT_EQ(w.sspTotalAmount->text(), QStringLiteral("350"));
    // Stored behind the window's back: its totals still say 350 when the export starts.
    storeSale(env.db(), {.ticket = QStringLiteral("A0000009"),
                         .soldAt = QStringLiteral("2026-12-18 08:40:00"),
                         .price = 400});
    QTest::mouseClick(w.sscExcel, Qt::LeftButton);
    const XlsxReader book(QDir(env.folder()).filePath(QStringLiteral("reports/每日營收統計-20261218.xlsx")));
    // The new ticket is the latest of the day and takes row 11, pushing the total to row 12 with
    // 350 + 400 = 750. A total copied from the window would still be 350.
    EXPECT_EQ(book.value(QStringLiteral("B11")), QStringLiteral("A0000009"));
    EXPECT_EQ(book.value(QStringLiteral("A12")), QStringLiteral("總計應收金額"));
    EXPECT_EQ(book.value(QStringLiteral("J12")), QStringLiteral("750"));
}

// The machine has no program for workbooks.
class NoSpreadsheet : public ScriptedInteraction
{
  public:
    // The base class still handles the call; only the answer is replaced, so the window is told
    // that nothing opened the file.
    bool openUrl(const QString& localFile) override
    {
        ScriptedInteraction::openUrl(localFile);
        return false;
    }
};

// Needs a context of its own, because the interaction object is handed over when a context is
// constructed. It shares the fixture's folder and connection string and so sees the same sales
// through a second connection.
TEST_F(frmReportDailyTest, ExportTellsWhereTheFileIsWhenNothingOpensIt)
{
    auto owned = std::make_unique<NoSpreadsheet>();
    // Taken before the pointer is moved away. The move changes the owner and not the object, so
    // the reference holds as long as ctx keeps it.
    NoSpreadsheet& ui = *owned;
    AppContext ctx(std::make_unique<FixedClock>(), std::move(owned));
    ctx.programFolder = env.folder();
    ctx.sConnectionString = env.ctx().sConnectionString;
    ctx.dbMain = Database::open(ctx.sConnectionString);
    frmReportDaily w(ctx);
    ui.expectMessage(MsgResult::Ok);
    QTest::mouseClick(w.sscExcel, Qt::LeftButton);
    const QString path = QDir(env.folder()).filePath(QStringLiteral("reports/每日營收統計-20261218.xlsx"));
    // Failing to open the workbook must not cost the clerk the file: it stays on disk and the
    // message names its full path.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ui.lastPrompt().text.contains(path));
    EXPECT_EQ(ui.lastPrompt().title, QStringLiteral("每日營收統計")) << "nothing was printed";
}

// Every sale (an empty date) in a list longer than the pages it is read by: each ticket once, in
// order, the total below them; a progress the clerk can cancel, and a cancel writes nothing.
TEST_F(frmReportDailyTest, ExportOfEverySaleGoesPageByPageAndCanBeCancelled)
{
    constexpr int more = 12000;
    {
        // One transaction for all the inserts, as a commit for each of 12,000 sales would be far
        // slower. The commit has to come before the window reads.
        Transaction t(env.db());
        for (int i = 0; i < more; ++i) {
            // Numbers and times rise together, one ticket a minute, 600 a day from 08:00 to 17:59
            // on 1 to 20 November. For i = 5000 that is B0005000 on day 1 + 8 = 9, hour 8 + 83 %
            // 10 = 11, minute 20. So either order gives the same list, and it comes before the
            // December sales.
            storeSale(env.db(), {.ticket = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')),
                                 .soldAt = QStringLiteral("2026-11-%1 %2:%3:00")
                                               .arg(1 + i / 600, 2, 10, QLatin1Char('0'))
                                               .arg(8 + (i / 60) % 10, 2, 10, QLatin1Char('0'))
                                               .arg(i % 60, 2, 10, QLatin1Char('0')),
                                 .price = 10,
                                 .keepDayTotals = false});
        }
        // The sales above are stored with keepDayTotals off, so this runs once for the whole set,
        // within the same transaction.
        schema::FillSalesDays(env.db());
        t.commit();
    }
    frmReportDaily w(env.ctx());
    // Clearing the field is not enough, since the export follows the last query and not the edited
    // text.
    w.txtDate->clear();
    QTest::mouseClick(w.sscQuery, Qt::LeftButton);
    const QString path = QDir(env.folder()).filePath(QStringLiteral("reports/每日營收統計-全部.xlsx"));

    // Cancels at the second progress update. The count of exactly 2 below shows that the export
    // stops there and does not run on to the end.
    env.ui().cancelProgressAt = 2;
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(w.sscExcel, Qt::LeftButton);
    EXPECT_EQ(env.ui().pending(), 0u);
    EXPECT_EQ(env.ui().progressUpdates, 2);
    EXPECT_EQ(env.ui().lastPrompt().text, QStringLiteral("已取消匯出，活頁簿沒有寫入"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(env.ui().openedUrls.isEmpty());

    // Resets the script and the counter, so that the second export runs uncancelled and its
    // updates are counted from zero.
    env.ui().clear();
    env.ui().cancelProgressAt = -1;
    env.ui().progressUpdates = 0;
    QTest::mouseClick(w.sscExcel, Qt::LeftButton);
    ASSERT_EQ(env.ui().openedUrls, QStringList{path});
    EXPECT_GE(env.ui().progressUpdates, 5) << "the clerk sees how far it is";
    const XlsxReader book(path);
    EXPECT_EQ(book.value(QStringLiteral("A3")), QStringLiteral("發售日期："));
    const int first = 8;
    // 8 + 12000 + 4 - 1 = 12011 is the row of the last ticket; the 4 are the fixture's sales. The
    // total follows in row 12012.
    const int last = first + more + 4 - 1;
    EXPECT_EQ(book.value(QStringLiteral("B%1").arg(first)), QStringLiteral("B0000000"));
    EXPECT_EQ(book.value(QStringLiteral("B%1").arg(first + 5000)), QStringLiteral("B0005000"))
        << "across a page";
    EXPECT_EQ(book.value(QStringLiteral("B%1").arg(first + more - 1)), QStringLiteral("B0011999"));
    // The fixture's sales come by time: A0000004 was sold a day earlier than the others, so
    // A0000003 ends the list.
    EXPECT_EQ(book.value(QStringLiteral("B%1").arg(last)), QStringLiteral("A0000003"));
    EXPECT_EQ(book.value(QStringLiteral("A%1").arg(last + 1)), QStringLiteral("總計應收金額"));
    // 120,000 + 100 + 200 + 50 + 1,234,567 = 1,354,917, with the refunded ticket counted by its
    // fee.
    EXPECT_EQ(book.value(QStringLiteral("J%1").arg(last + 1)),
              QString::number(more * 10 + 100 + 200 + 50 + 1234567));
    EXPECT_EQ(book.lastRow(), last + 1);
    // The heavier line belongs under the total, and the last ticket row keeps the thin one even
    // though it ends the list.
    EXPECT_EQ(book.style(QStringLiteral("A%1").arg(last + 1)).bottom, QStringLiteral("medium"));
    EXPECT_EQ(book.style(QStringLiteral("A%1").arg(last)).bottom, QStringLiteral("thin"));
    // Fitted to the longest text of all the rows: the amounts of 1,234,567 widen their column.
    EXPECT_GT(book.columnWidth(10), book.columnWidth(4));
    EXPECT_GT(book.columnWidth(2), 8.0);
}

// A renamed table makes the query fail without harming any data, and renaming it back shows that
// the same window recovers.
TEST_F(frmReportDailyTest, FailuresAreReportedAndTheWindowStaysUsable)
{
    frmReportDaily w(env.ctx());
    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_車程代碼表" RENAME TO "B_車程代碼表_舊")"));
    env.ui().expectErrorReport(3);
    w.txtDate->setText(QStringLiteral("2026/12/17"));
    QTest::mouseClick(w.sscQuery, Qt::LeftButton);
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("frmReportDaily.sscQuery")));
    // The date field already says the 17th, but the three rows are still those of the 18th: a
    // failed query must not empty the list.
    EXPECT_EQ(rows(w), 3) << "the list shown before stays";

    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_車程代碼表_舊" RENAME TO "B_車程代碼表")"));
    QTest::mouseClick(w.sscQuery, Qt::LeftButton);
    EXPECT_EQ(rows(w), 1);
}

// Totals that cannot be read (here a sum beyond the amounts' range) show 0, never the day shown before.
TEST_F(frmReportDailyTest, UnreadableTotalsShowZero)
{
    // Each price fits a signed 32-bit integer, but the sum of 4,000,000,000 is beyond its limit of
    // 2,147,483,647. The rows can therefore be listed while their total cannot be read.
    storeSale(env.db(), {.ticket = QStringLiteral("A0000005"),
                         .soldAt = QStringLiteral("2026-12-16 09:00:00"),
                         .price = 2000000000});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000006"),
                         .soldAt = QStringLiteral("2026-12-16 09:10:00"),
                         .price = 2000000000});
    // Runs once for each of two answers to the error report; the outcome has to be the same.
    for (int choice : {3, 5}) {
        SCOPED_TRACE(choice);
        frmReportDaily w(env.ctx());
        // Makes sure that real totals were on screen first, so the zeros below can only come from
        // the failed reading.
        ASSERT_EQ(totalsOf(w)[0], QStringLiteral("2"));
        env.ui().clear();
        env.ui().expectErrorReport(choice);
        w.txtDate->setText(QStringLiteral("2026/12/16"));
        QTest::mouseClick(w.sscQuery, Qt::LeftButton);
        EXPECT_EQ(env.ui().pending(), 0u);
        EXPECT_EQ(rows(w), 2) << "the list of the day is shown";
        EXPECT_EQ(totalsOf(w), QStringList(6, QStringLiteral("0")));
    }
}

} // namespace
