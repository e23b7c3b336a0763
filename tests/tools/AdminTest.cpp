#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/InstallConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AdminRun
{
    int status = -1;
    QString out;
    QString err;
};

AdminRun admin(const QStringList& args, const QString& passwordVariable = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QRL_DB_PASSWORD"));
    if (!passwordVariable.isNull()) {
        env.insert(QStringLiteral("QRL_DB_PASSWORD"), passwordVariable);
    }
    p.setProcessEnvironment(env);
    p.start(QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl-admin")), args);
    AdminRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Password, ReadExactlyAsWrittenAndNoSpaceAtEitherEnd)
{
    QTemporaryDir dir;
    for (const QString& pw : {QStringLiteral("a b"), QStringLiteral("pw=1=2"), QStringLiteral("密碼 123"),
                              QStringLiteral("x#;y")}) {
        installconfig::WritePassword(dir.path(), pw);
        EXPECT_EQ(installconfig::ReadPassword(dir.path()), pw);
    }
    for (const QString& pw : {QStringLiteral(" 5283705926"), QStringLiteral("5283705926 "),
                              QStringLiteral("\t5283705926"), QStringLiteral("52837\n05926")}) {
        EXPECT_FALSE(installconfig::PasswordProblem(pw).isEmpty()) << pw.toStdString();
        EXPECT_THROW(installconfig::WritePassword(dir.path(), pw), QrlError) << pw.toStdString();
    }
}

// init-db keys the file with the password it is given: one with a space at either end is refused
// before anything is made, whichever way it comes; a good one opens the made file from qrl.conf.
TEST(Password, InitDbRefusesSpacesAtEitherEnd)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray file;     // the password file's bytes; empty: the environment variable instead
        QString variable;
        bool accepted;
    };
    const Case cases[] = {
        {"leading space in the variable", {}, QStringLiteral(" 5283705926"), false},
        {"trailing space in the file", "5283705926 \n", {}, false},
        {"tab in the file", "\t5283705926\n", {}, false},
        {"plain in the file, line end", "5283705926\r\n", {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::number(++n));
        QStringList args{QStringLiteral("init-db"), folder};
        if (!c.file.isEmpty()) {
            const QString pwFile = dir.filePath(QStringLiteral("pw%1.txt").arg(n));
            writeFile(pwFile, c.file);
            args << QStringLiteral("--password-file") << pwFile;
        }
        const AdminRun r = admin(args, c.variable.isEmpty() ? QString() : c.variable);
        const QString db = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
        if (!c.accepted) {
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(r.err.contains(QStringLiteral("空白"))) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(db));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(installconfig::ReadPassword(folder), QStringLiteral("5283705926"));
        EXPECT_NO_THROW(Database::open(ConnectionString{db, installconfig::ReadPassword(folder)}));
    }
}

} // namespace
