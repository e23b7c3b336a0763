#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What a run of qrl-admin says, run as an ordinary user: the system's administrator passes every
// permission check, so under root it runs as nobody, on a folder given to nobody.
AdminRun runAdminAsUser(const QStringList& args, const QString& folder)
{
    QProcess p;
    if (::geteuid() == 0) {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"), folder});
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                       QStringLiteral("--"), adminProgram()} +
                                               args);
    } else {
        p.start(adminProgram(), args);
    }
    AdminRun r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit) {
        r.exitCode = p.exitCode();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// An installation folder that refuses writes (its file does not): the refusal says why, naming the
// folder and the two files the program keeps beside the database.
TEST(AdminLimits, AReadOnlyInstallationFolderIsToldAsSuch)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("office"));
    QFile pw(dir.filePath(QStringLiteral("pw.txt")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("limits-4471-pass\n");
    pw.close();
    ASSERT_EQ(runAdmin({QStringLiteral("init-db"), folder, QStringLiteral("--password-file"), pw.fileName()})
                  .exitCode,
              0);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const AdminRun r = runAdminAsUser({QStringLiteral("check"), folder}, folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString said = r.out + r.err;
    EXPECT_NE(r.exitCode, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("不能寫入"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("qrl.mdb-wal"))) << said.toStdString();
    EXPECT_TRUE(said.contains(folder)) << said.toStdString();
}

// A process under a file-size limit that its database outgrows is not killed without a word: the
// write fails, and the failure is told as a full disk.
TEST(AdminLimits, AFileSizeLimitIsToldAsAFullDiskNotDiedOf)
{
    QTemporaryDir dir;
    QFile pw(dir.filePath(QStringLiteral("pw.txt")));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("limits-4471-pass\n");
    pw.close();
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    p.start(adminProgram(), {QStringLiteral("init-db"), dir.filePath(QStringLiteral("office")),
                             QStringLiteral("--demo"), QStringLiteral("--password-file"), pw.fileName()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(said.contains(QStringLiteral("磁碟空間已滿"))) << said.toStdString();
}

} // namespace
