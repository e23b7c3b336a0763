/*
 * Runs the qrl-admin program as a separate process against TestEnv installations and judges it by
 * its exit code, its error output and what the database holds afterwards. Each test closes its own
 * connection before the program works on a folder, and opens it again to look at the result.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Returns the program's exit code, or -1 if it didn't start or finish within 60 seconds. In that
// case output is left as it was, so the tests for a refusal check the message as well as the code.
int runAdmin(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment and not through the argument list.
    env.insert(QStringLiteral("QRL_DB_PASSWORD"), TestEnv::password());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("QRL_BIN_DIR") + QStringLiteral("/qrl-admin"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1;
    }
    // Only the error stream is read, and it replaces the text of an earlier call.
    if (output) {
        *output = QString::fromUtf8(p.readAllStandardError());
    }
    return p.exitCode();
}

TEST(AdminFormat, MovesAFormatBetweenInstallations)
{
    TestEnv from;
    TestEnv into(TestEnv::Data::Empty);
    const QString file = QDir(from.folder()).filePath(QStringLiteral("T01.xml"));
    // The databases are written by another process: let go of ours while it works.
    from.ctx().dbMain.reset();
    into.ctx().dbMain.reset();

    ASSERT_EQ(runAdmin({QStringLiteral("format-export"), from.folder(), QStringLiteral("T01"), file}), 0);
    QString error;
    // An unknown format is exported to the same path. The import below still needs T01 from that
    // file, so the refused export must not have overwritten it.
    EXPECT_NE(
        runAdmin({QStringLiteral("format-export"), from.folder(), QStringLiteral("NONE"), file}, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("NONE"))) << error.toStdString();

    ASSERT_EQ(runAdmin({QStringLiteral("format-import"), into.folder(), file}), 0);
    // A second import is refused whole, in one line that names the format, and asks nothing.
    EXPECT_NE(runAdmin({QStringLiteral("format-import"), into.folder(), file}, &error), 0);
    // Other lines on the error stream are left out; only those naming the command are counted.
    const QStringList lines =
        error.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("format-import"));
    EXPECT_EQ(lines.size(), 1) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("格式[T01]已存在於資料庫"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("？"))) << error.toStdString();

    into.ctx().dbMain = Database::open(into.ctx().sConnectionString);
    // The 17 items and the single head are counted after the refused second import, so they also
    // show that it added nothing.
    EXPECT_EQ(
        into.db()
            .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')"))
            .toInt(),
        17);
    EXPECT_EQ(into.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "HeadLabelFormat")")).toInt(), 1);
}

// The admin tool imports through the same code as the window: a half format is refused with the same
// message and nothing is stored.
TEST(AdminFormat, RefusesAHalfFormatWithTheWindowsMessage)
{
    TestEnv into(TestEnv::Data::Empty);
    const QString file = QDir(into.folder()).filePath(QStringLiteral("half.xml"));
    {
        // The block closes the file, so its text is on disk before the other process reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot><HeadLabelFormat><LabelID>MISS</LabelID>"
            "<LabelName>半個格式</LabelName></HeadLabelFormat></dataroot>");
    }
    into.ctx().dbMain.reset();
    QString error;
    EXPECT_NE(runAdmin({QStringLiteral("format-import"), into.folder(), file}, &error), 0);
    // The message gives the element's position and its LabelID, then the first field that is
    // absent.
    EXPECT_TRUE(error.contains(QStringLiteral("第1個[HeadLabelFormat]元素（LabelID：MISS）")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("缺少欄位[PaperWidth]"))) << error.toStdString();
    into.ctx().dbMain = Database::open(into.ctx().sConnectionString);
    EXPECT_EQ(into.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "HeadLabelFormat")")).toInt(), 0);
}

} // namespace
