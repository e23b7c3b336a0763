/*
 * Runs the report-daily command of the admin program against a test database and checks what a
 * caller sees: the exit code, the error text and the workbook on disk. Sales are stored before
 * each run, because the command finds them through the folder it is given.
 */
#include "XlsxReader.h"

#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ReportDailyCommandTest, WritesTheDaysWorkbook)
{
    TestEnv env;
    storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                         .soldAt = QStringLiteral("2026-12-18 09:00:00"),
                         .price = 100,
                         .keepDayTotals = false});
    storeSale(env.db(), {.ticket = QStringLiteral("A0000002"),
                         .soldAt = QStringLiteral("2026-12-18 10:00:00"),
                         .price = 250,
                         .keepDayTotals = false});
    // A sale of the following day: were it let in, the total would be 1349 and the sheet one row
    // longer.
    storeSale(env.db(), {.ticket = QStringLiteral("A0000003"),
                         .soldAt = QStringLiteral("2026-12-19 10:00:00"),
                         .price = 999,
                         .keepDayTotals = false});
    const QString out = QDir(env.folder()).filePath(QStringLiteral("out/day.xlsx"));

    // The path leads through an "out" folder that this test does not create itself.
    const AdminRun run = runAdmin({QStringLiteral("report-daily"), env.folder(), QStringLiteral("--date"),
                                   QStringLiteral("2026/12/18"), QStringLiteral("--xlsx"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const XlsxReader book(out);
    EXPECT_EQ(book.sheetNames(), QStringList{QStringLiteral("每日營收統計")});
    EXPECT_EQ(book.value(QStringLiteral("A3")), QStringLiteral("發售日期：2026/12/18"));
    EXPECT_EQ(book.value(QStringLiteral("B8")), QStringLiteral("A0000001"));
    EXPECT_EQ(book.value(QStringLiteral("B9")), QStringLiteral("A0000002"));
    // The total stands directly below the last ticket: headings in row 7, two tickets in rows 8
    // and 9, the sum 100 + 250 = 350 in row 10.
    EXPECT_EQ(book.value(QStringLiteral("A10")), QStringLiteral("總計應收金額"));
    EXPECT_EQ(book.value(QStringLiteral("J10")), QStringLiteral("350"));
    EXPECT_EQ(book.lastRow(), 10);
}

TEST(ReportDailyCommandTest, RefusesWithAClearMessage)
{
    TestEnv env;
    storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                         .soldAt = QStringLiteral("2026-12-18 09:00:00"),
                         .price = 100,
                         .keepDayTotals = false});
    // An ordinary file in the place where a folder would be needed, so no folder can be created at
    // that path.
    const QString plain = QDir(env.folder()).filePath(QStringLiteral("plain"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char* name;
        QString date;
        QString xlsx;
        const char* says;
    };
    const QString fine = QDir(env.folder()).filePath(QStringLiteral("r.xlsx"));
    // The unwritable path is tried with the 18th, which has a sale; otherwise the run could fail
    // for lack of sales and never reach the file. The last date fails on its month, 13.
    const Case cases[] = {
        {"day without sales", QStringLiteral("2026/12/17"), fine, "no sales on 2026/12/17"},
        {"file cannot be written", QStringLiteral("2026/12/18"), plain + QStringLiteral("/r.xlsx"),
         "無法建立資料夾"},
        {"not a date", QStringLiteral("2026/13/01"), fine, "--date yyyy/mm/dd"},
    };
    for (const Case& c : cases) {
        const AdminRun run = runAdmin({QStringLiteral("report-daily"), env.folder(), QStringLiteral("--date"),
                                       c.date, QStringLiteral("--xlsx"), c.xlsx});
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << c.name << ": " << run.err.toStdString();
        // A refused run must not leave a workbook behind. The path stays unused through all the
        // cases, so a file left by one would also show in those after it.
        EXPECT_FALSE(QFile::exists(fine)) << c.name;
    }
}

} // namespace
