/*
 * Runs the admin program's print command against a scratch office and judges it from outside: by
 * its exit code, its error text, the PDF it leaves and the rows of the reprint log. The first test
 * prints sold tickets and then goes through the calls that must be refused; the other two print
 * the sample ticket and the calibration page, which must log nothing. What stands on a page is
 * read back with pdfinfo and pdftotext. Tests share no state, as each makes its own TestEnv.
 */
#include "PrintingFixture.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(AdminPrint, WritesTheSoldTicketsIntoAPdfFile)
{
    if (!QFile::exists(adminProgram())) {
        QRL_SKIP_MISSING("the built qrl-admin");
    }
    TestEnv env;
    // Three tickets are sold but only the first and the last are asked for, so the two pages
    // expected below also show that the numbers are a list and not a range.
    insertSales(env.db(), numberedSales(3));
    const QString pdf = env.folder() + QStringLiteral("/reprint.pdf");
    const AdminRun ok =
        runAdmin({QStringLiteral("print"), env.folder(), QStringLiteral("--format"), QStringLiteral("T01"),
                  QStringLiteral("--pdf"), pdf, QStringLiteral("A0000001"), QStringLiteral("A0000003")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    // Where pdfinfo is not installed the page count goes unchecked; the exit code and the file
    // have been tested by then.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                        .contains(QRegularExpression(QStringLiteral(R"(Pages:\s+2\n)"))));
    }

    struct Case
    {
        const char* name;
        QStringList args;
        QString message;
        int exitCode = 1;
    };
    // Every row keeps the default exit code 1. The first row pairs a sold ticket with an unsold
    // one: a single bad number refuses the whole call, and no PDF is left for the good one.
    const Case refusals[] = {
        {"a ticket that was never sold",
         {QStringLiteral("A0000001"), QStringLiteral("A9999999")},
         QStringLiteral("no sold ticket A9999999")},
        {"no ticket", {}, QStringLiteral("print: give at least one ticket number, or --sample")},
        {"a ticket and the sample",
         {QStringLiteral("--sample"), QStringLiteral("A0000001")},
         QStringLiteral("print: --sample prints the sample ticket alone")},
        {"a format that does not exist",
         {QStringLiteral("--format"), QStringLiteral("NONE"), QStringLiteral("A0000001")},
         QStringLiteral("print: no ticket format NONE")},
        {"a file that cannot be written",
         {QStringLiteral("--pdf"), env.folder() + QStringLiteral("/no-such-folder/x.pdf"),
          QStringLiteral("A0000001")},
         QStringLiteral("print: cannot write ") + env.folder() + QStringLiteral("/no-such-folder/x.pdf: ")},
    };
    for (const Case& c : refusals) {
        // The successful print above left this very file, so without the removal the last check of
        // the loop would fail on the first row.
        QFile::remove(pdf);
        QStringList args = {QStringLiteral("print"), env.folder(), QStringLiteral("--pdf"), pdf};
        if (!c.args.contains(QStringLiteral("--format"))) {
            args << QStringLiteral("--format") << QStringLiteral("T01");
        }
        if (c.args.contains(QStringLiteral("--pdf"))) {
            // Takes out the default "--pdf" and its path, which stand at positions 2 and 3 after
            // "print" and the folder, so that the row's own path is the only one given. "--format
            // T01" then moves up into their place.
            args.remove(2, 2);
        }
        const AdminRun r = runAdmin(args + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        // One line that says what was refused and why: no error report, no window's empty title.
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Qt writes its own QStandardPaths warnings to the error output in some environments; they
        // would break the count of one line.
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("QStandardPaths")); });
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_TRUE(lines.first().contains(c.message)) << c.name << ": " << r.err.toStdString();
        if (c.exitCode == 1) {
            EXPECT_EQ(lines.size(), 1) << c.name << ": " << r.err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
    }
}

// A format tried on the sample ticket: the page shows the sample's mark and values, nothing is read of
// the sales and nothing is logged.
TEST(AdminPrint, TheSampleTicketIsMarkedAndLogsNothing)
{
    TestEnv env;
    // The sold ticket is there to be missed: its number must not turn up on the sample's page.
    insertSales(env.db(), numberedSales(1));
    const QString pdf = env.folder() + QStringLiteral("/sample.pdf");
    const auto reprints = [&] {
        return env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_補印紀錄")")).toInt();
    };
    const int before = reprints();
    const AdminRun r =
        runAdmin({QStringLiteral("print"), env.folder(), QStringLiteral("--format"), QStringLiteral("T01"),
                  QStringLiteral("--pdf"), pdf, QStringLiteral("--sample")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(reprints(), before);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess text;
        // The dash makes pdftotext write the text to its standard output instead of a file.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(page.contains(QStringLiteral("樣張"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("起站（樣張）"))) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("A0000001"))) << page.toStdString();
    }
}

// The calibration page of a format, into a PDF file: its rulers' numbers and its cross's position are
// on the page, and nothing is logged.
TEST(AdminPrint, TheCalibrationPageGoesIntoAPdfFile)
{
    TestEnv env;
    const QString pdf = env.folder() + QStringLiteral("/calibration.pdf");
    const AdminRun r =
        runAdmin({QStringLiteral("print"), env.folder(), QStringLiteral("--format"), QStringLiteral("T01"),
                  QStringLiteral("--pdf"), pdf, QStringLiteral("--calibration")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains(QStringLiteral("10, 10 mm"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("70"))) << page.toStdString();
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_補印紀錄")")).toInt(), 0);
}

} // namespace
