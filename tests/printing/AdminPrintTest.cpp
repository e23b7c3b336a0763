#include "PrintingFixture.h"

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
        GTEST_SKIP() << "qrl-admin is not built";
    }
    TestEnv env;
    insertSales(env.db(), numberedSales(3));
    const QString pdf = env.folder() + QStringLiteral("/reprint.pdf");
    const AdminRun ok =
        runAdmin({QStringLiteral("print"), env.folder(), QStringLiteral("--format"), QStringLiteral("T01"),
                  QStringLiteral("--pdf"), pdf, QStringLiteral("A0000001"), QStringLiteral("A0000003")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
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
    const Case refusals[] = {
        {"a ticket that was never sold",
         {QStringLiteral("A0000001"), QStringLiteral("A9999999")},
         QStringLiteral("no sold ticket A9999999")},
        {"no ticket", {}, QStringLiteral("missing TICKETNO"), 2},
        {"a format that does not exist",
         {QStringLiteral("--format"), QStringLiteral("NONE"), QStringLiteral("A0000001")},
         QStringLiteral("print: no ticket format NONE")},
        {"a file that cannot be written",
         {QStringLiteral("--pdf"), env.folder() + QStringLiteral("/no-such-folder/x.pdf"),
          QStringLiteral("A0000001")},
         QStringLiteral("print: cannot write ") + env.folder() + QStringLiteral("/no-such-folder/x.pdf: ")},
    };
    for (const Case& c : refusals) {
        QFile::remove(pdf);
        QStringList args = {QStringLiteral("print"), env.folder(), QStringLiteral("--pdf"), pdf};
        if (!c.args.contains(QStringLiteral("--format"))) {
            args << QStringLiteral("--format") << QStringLiteral("T01");
        }
        if (c.args.contains(QStringLiteral("--pdf"))) {
            args.remove(2, 2);
        }
        const AdminRun r = runAdmin(args + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        // One line that says what was refused and why: no error report, no window's empty title.
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("QStandardPaths")); });
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_TRUE(lines.first().contains(c.message)) << c.name << ": " << r.err.toStdString();
        if (c.exitCode == 1) {
            EXPECT_EQ(lines.size(), 1) << c.name << ": " << r.err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
    }
}

} // namespace
