/*
 * Checks that a reprint is logged with its time, workstation and reason, and that the log feeds
 * the count in the ticket view, the mark on the print and the list in the window. The window tests
 * queue a reason and the answers to the messages, click the print button, and then look at the
 * prompts, the PDF and the database. The upgrade test takes a database back to an older layout and
 * lets schema::Upgrade restore it. The last test runs the qrl-admin program as a separate process
 * on the same folder, so it meets the test only through files, output and exit code.
 */
#include "aftersale/ReprintLog.h"
#include "AftersaleFixture.h"
#include "ReprintWindowFixture.h"
#include "TestEnv.h"
#include "aftersale/frmReprintReason.h"
#include "aftersale/frmTicketPrint.h"
#include "core/StoredDate.h"
#include "data/Schema.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Adds two counters to the window fixture, which supplies the environment, the open window, the
// PDF path and giveReason.
class ReprintLogTest : public ReprintWindowTest
{
  public:
    int reprintCount(const QString& ticket)
    {
        // Reads the count from the view rather than counting log rows, so the view's own
        // calculation is tested too.
        return env.db()
            .scalar(QStringLiteral(R"(SELECT "補印次數" FROM "V_車票檢視表" WHERE "車票編號" = ?)"), {ticket})
            .toInt();
    }

    qlonglong logRows()
    {
        return env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_補印紀錄")")).toLongLong();
    }
};

// Prints a ticket once directly and twice through the window. The direct print must leave the
// count at 0; the two reprints bring it to 2, while the other ticket stays at 0.
TEST_F(ReprintLogTest, AReprintIsLoggedCountedMarkedAndShown)
{
    // The first print of a ticket carries no mark.
    ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), QStringLiteral("車票編號"),
                                     {{QStringLiteral("A0000001"), QStringLiteral("1")}}));
    EXPECT_EQ(reprintCount(QStringLiteral("A0000001")), 0);
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("補印")));
    // Removes the first print, so that finding the file later proves that the reprint wrote one.
    QFile::remove(pdf);

    window->txtTicketID->setText(QStringLiteral("A0000001"));
    for (const QString& reason : {QStringLiteral("印表機卡紙"), QStringLiteral("旅客要求另印")}) {
        // Moving the clock gives the two entries different times: the first is expected at
        // 09:01:30, the second 90 seconds after it.
        env.clock().advanceSeconds(90);
        // The reason dialog comes before the closing message, so it is queued first.
        giveReason(reason);
        env.ui().expectMessage(MsgResult::Ok);
        QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
        EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("〔車票編號：A0000001〕已補印")));
        EXPECT_TRUE(env.ui().lastPrompt().text.contains(QDir::toNativeSeparators(pdf))) << "where it went";
        ASSERT_TRUE(QFile::exists(pdf));
    }
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("補印 2"))) << "the second reprint carries its count";
    EXPECT_EQ(reprintCount(QStringLiteral("A0000001")), 2);
    EXPECT_EQ(reprintCount(QStringLiteral("A0000002")), 0);

    const QList<reprintlog::Entry> log = reprintlog::ForTicket(env.db(), QStringLiteral("A0000001"));
    // Must stop here on a wrong size, since the entries are read by index below. They come oldest
    // first.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).moment, QStringLiteral("2026/12/18 09:01:30"));
    EXPECT_EQ(log.at(0).reason, QStringLiteral("印表機卡紙"));
    EXPECT_EQ(log.at(1).reason, QStringLiteral("旅客要求另印"));
    EXPECT_EQ(log.at(0).workstation, reprintlog::Workstation());
    // Comparing with Workstation() alone would also pass if both were empty.
    EXPECT_FALSE(log.at(0).workstation.isEmpty());

    ASSERT_EQ(window->lstReprintLog->rowCount(), 2);
    // Column 0 of the list holds the time and column 2 the reason, in the same order as the log,
    // so row 1 is the second reprint.
    EXPECT_EQ(window->lstReprintLog->item(1, 2)->text(), QStringLiteral("旅客要求另印"));
    EXPECT_EQ(window->lstReprintLog->item(0, 0)->text(), QStringLiteral("2026/12/18 09:01:30"));
    // Another ticket in the field shows that ticket's log.
    window->txtTicketID->setText(QStringLiteral("A0000002"));
    // Setting the text is enough to refresh the list; no button is pressed in between.
    EXPECT_EQ(window->lstReprintLog->rowCount(), 0);
}

// The cases share one window and database and run in order. The second leaves an unknown format
// set and the third drops the log table, so a case that needs either of them belongs before those.
TEST_F(ReprintLogTest, NothingIsLoggedWithoutAReasonOrAPrintedTicket)
{
    struct Case
    {
        const char* name;
        // Prepares the state and queues the answers for the single click on the print button.
        std::function<void(ReprintLogTest&)> arrange;
        // A text that must appear among the prompts, at whatever position; when it is empty, no
        // particular text is looked for.
        QString firstPrompt;
    };
    const Case cases[] = {
        {"OK on an empty reason is refused, then cancelled",
         [](ReprintLogTest& t) {
             t.env.ui().expectDialog(QStringLiteral("frmReprintReason"), [](QDialog& d) {
                 auto& ask = static_cast<frmReprintReason&>(d);
                 // The message queued after this dialog is answered during this click, while the
                 // dialog is still open. Cancel then ends the dialog without a reason.
                 QTest::mouseClick(ask.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
                 EXPECT_TRUE(ask.isVisible()) << "the dialog stays after the refusal";
                 QTest::mouseClick(ask.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
             });
             t.env.ui().expectMessage();
         },
         QStringLiteral("請選擇或輸入補印原因")},
        {"the format cannot be loaded",
         [](ReprintLogTest& t) {
             t.env.ctx().strLabelID = QStringLiteral("NOSUCH");
             t.giveReason(QStringLiteral("印表機卡紙"));
             t.env.ui().expectMessage();
         },
         QString()},
        {"a database of an earlier version without the log",
         [](ReprintLogTest& t) {
             t.env.db().execute(QStringLiteral(R"(DROP VIEW "V_車票檢視表")"));
             t.env.db().execute(QStringLiteral(R"(DROP TABLE "O_補印紀錄")"));
             t.env.ui().expectMessage();
         },
         reprintlog::MissingTableText()},
    };
    for (const Case& c : cases) {
        // Drops the prompts of the previous case, which the searches below would otherwise find.
        env.ui().clear();
        window->txtTicketID->setText(QStringLiteral("A0000001"));
        c.arrange(*this);
        QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
        EXPECT_EQ(env.ui().pending(), 0u) << c.name;
        for (const auto& p : env.ui().prompts()) {
            EXPECT_FALSE(p.text.contains(QStringLiteral("〕已補印"))) << c.name;
        }
        const auto& prompts = env.ui().prompts();
        if (!c.firstPrompt.isEmpty()) {
            const bool shown = std::any_of(prompts.begin(), prompts.end(),
                                           [&](const auto& p) { return p.text == c.firstPrompt; });
            EXPECT_TRUE(shown) << c.name;
        }
        // No case prints, so the file must be absent after each one; a file left by one case would
        // fail the next as well.
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
        // The last case has removed the log table, so there is nothing to count there.
        if (reprintlog::Available(env.db())) {
            EXPECT_EQ(logRows(), 0) << c.name;
        }
    }
}

// Takes away what the current schema adds, checks that it is gone, and upgrades twice. The first
// run must report the two tables and the column it added, and the second must report nothing.
TEST(ReprintLogUpgrade, AnEarlierDatabaseGainsTheLogOnce)
{
    TestEnv env;
    insertSale(env.db(), {QStringLiteral("A0000001")});
    // The database as the earlier version made it: no office records, a ticket view without the count.
    env.db().execute(QStringLiteral(R"(DROP VIEW "V_車票檢視表")"));
    env.db().execute(QStringLiteral(R"(DROP TABLE "O_補印紀錄")"));
    env.db().execute(QStringLiteral(R"(DROP TABLE "O_日結紀錄")"));
    // A view of the right name already exists, so the upgrade cannot go by the name alone: it has
    // to replace this one for the count and the station name checked below to be there.
    env.db().execute(QStringLiteral(R"(CREATE VIEW "V_車票檢視表" AS SELECT "車票編號" FROM "O_售票紀錄")"));
    // Format items without a QR code size.
    env.db().execute(
        QStringLiteral(R"(CREATE TABLE "舊項目" AS SELECT "LabelID", "ItemNo", "ColumnName", "FormatText",
        "SetX", "SetY", "Alignment", "FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic", "FontStrikeOut"
        FROM "DetailLabelFormat")"));
    // The copy lists the columns to keep and leaves out QRSize; dropping the table and renaming
    // the copy then yields the table without that column, its rows intact.
    env.db().execute(QStringLiteral(R"(DROP TABLE "DetailLabelFormat")"));
    env.db().execute(QStringLiteral(R"(ALTER TABLE "舊項目" RENAME TO "DetailLabelFormat")"));
    // Without these two checks the test could pass on a database that had nothing to gain.
    ASSERT_FALSE(reprintlog::Available(env.db()));
    ASSERT_FALSE(env.db().hasColumn(QStringLiteral("DetailLabelFormat"), QStringLiteral("QRSize")));

    const QStringList added = schema::Upgrade(env.db());
    EXPECT_TRUE(added.contains(QStringLiteral("O_補印紀錄")));
    EXPECT_TRUE(added.contains(QStringLiteral("O_日結紀錄")));
    EXPECT_TRUE(added.contains(QStringLiteral("DetailLabelFormat.QRSize")));
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(
                      R"(SELECT SUM("QRSize") FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')"))
                  .toDouble(),
              0.0)
        << "the items stay text items";
    EXPECT_TRUE(reprintlog::Available(env.db()));
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "補印次數" FROM "V_車票檢視表" WHERE "車票編號" = 'A0000001')"))
            .toInt(),
        0);
    // The view made above has one column, so finding this one shows that the view was rebuilt.
    EXPECT_TRUE(env.db().hasColumn(QStringLiteral("V_車票檢視表"), QStringLiteral("起站名稱")));
    EXPECT_EQ(schema::Upgrade(env.db()), QStringList()) << "a second run adds nothing";
}

// Reprints a ticket with the command-line program, lists that day's reprints on the screen and in
// a workbook, and then lists another day whose reasons include control characters.
TEST(ReprintLogAdmin, PrintLogsAndReprintsListsTheDay)
{
    // The program is looked for in the folder named by QRL_BIN_DIR; if it is not there, the test
    // is skipped rather than failed.
    if (!QFile::exists(QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl-admin")))) {
        QRL_SKIP_MISSING("the built qrl-admin");
    }
    TestEnv env;
    insertSale(env.db(), {QStringLiteral("A0000001")});
    insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2});
    // An older reprint on another day stays out of the day's list.
    env.db().execute(QStringLiteral(
        R"(INSERT INTO "O_補印紀錄" VALUES ('A0000002', '2026-12-01 10:00:00', 'POS-2', '污損'))"));

    const QString pdf = env.folder() + QStringLiteral("/again.pdf");
    const AdminRun printed =
        runAdmin({QStringLiteral("print"), env.folder(), QStringLiteral("--format"), QStringLiteral("T01"),
                  QStringLiteral("--pdf"), pdf, QStringLiteral("--reason"), QStringLiteral("櫃台補發"),
                  QStringLiteral("A0000001")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("補印")));
    // The command logs the reprint on its own clock's day: the day to list is the one it stored.
    const QDate day =
        StoredDate::asDate(env.db().scalar(QStringLiteral(
                               R"(SELECT "補印時間" FROM "O_補印紀錄" WHERE "車票編號" = 'A0000001')")))
            .toDate();
    // An invalid date would turn into an empty --date argument, so the test stops before using it.
    ASSERT_TRUE(day.isValid());
    const QString today = day.toString(QStringLiteral("yyyy/MM/dd"));

    const QString xlsx = env.folder() + QStringLiteral("/reprints.xlsx");
    const AdminRun listed = runAdmin({QStringLiteral("reprints"), env.folder(), QStringLiteral("--date"),
                                      today, QStringLiteral("--xlsx"), xlsx});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("A0000001")));
    EXPECT_TRUE(listed.out.contains(QStringLiteral("櫃台補發")));
    EXPECT_FALSE(listed.out.contains(QStringLiteral("A0000002")));
    // The table holds two reprints at this point, so a count of 1 shows that the date filter
    // applies to the total as well as to the rows.
    EXPECT_TRUE(listed.out.contains(QStringLiteral(": 1 reprint(s)")));
    EXPECT_TRUE(QFile::exists(xlsx));

    // A reason holding a terminal's escape sequence, a bell and a carriage return is shown, not obeyed.
    env.db().execute(
        QStringLiteral(R"(INSERT INTO "O_補印紀錄" VALUES ('A0000002', '2026-12-01 11:00:00', 'POS-2', ?))"),
        {QStringLiteral("\x1b[2J清除\a\r覆寫\\")});
    const AdminRun other = runAdmin(
        {QStringLiteral("reprints"), env.folder(), QStringLiteral("--date"), QStringLiteral("2026/12/01")});
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_TRUE(other.out.contains(QStringLiteral("A0000002\tPOS-2\t污損")));
    // The escape character becomes the visible text \x1b, the bell \a and the carriage return \r,
    // while the Chinese characters stay. A backslash is doubled, which keeps a typed backslash
    // distinct from one that begins an escape.
    EXPECT_TRUE(other.out.contains(QStringLiteral("POS-2\t\\x1b[2J清除\\a\\r覆寫\\\\\n")))
        << other.out.toStdString();
    EXPECT_FALSE(other.out.contains(QChar(0x1b)));
}

} // namespace
