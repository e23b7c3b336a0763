#include "TestEnv.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "printing/TicketCode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kNewPassword = QStringLiteral("office-pass-phrase-01");

void addSale(Database& db, const QString& ticket, int seat)
{
    db.execute(QStringLiteral(
                   R"(INSERT INTO "O_售票紀錄" ("車票編號", "乘車日期", "車線", "車次", "車種", "車廂編號",
                                 "座位編號", "票價") VALUES (?, '2026-12-20', 1, 5, 1, 1, ?, 196))"),
               {ticket, seat});
}

// An empty installation made as the README says: a file, or on the server run an empty schema of the
// test server.
AdminRun initDb(const QString& folder)
{
    QStringList args{QStringLiteral("init-db"), folder};
    if (TestEnv::onServer()) {
        args << QStringLiteral("--server") << TestEnv::emptyServerSchema();
    }
    return runAdmin(args, kNewPassword);
}

// A code printed at one window checks at every other: whichever way the installation was made, it has
// the office's secret from the start (a server's windows get it with the copy of qrl.conf).
TEST(CodeSecret, EveryNewInstallationHasOne)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made"));
    const AdminRun r = initDb(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(installconfig::ReadCodeSecret(folder).size(), 32);
}

// copy-db moves the sales with their printed codes: the target checks them with the source's secret.
TEST(CodeSecret, CopyDbCarriesTheOfficesSecret)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    const QByteArray secret = installconfig::ReadCodeSecret(env.folder());
    addSale(env.db(), QStringLiteral("A0000001"), 7);
    const QString code = ticketcode::CodeFor(env.db(), secret, QStringLiteral("A0000001"));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy"));
    AdminRun r = initDb(target);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_NE(installconfig::ReadCodeSecret(target), secret);
    const QString password = installconfig::ReadPassword(target);

    r = runAdmin({QStringLiteral("copy-db"), env.folder(), target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(installconfig::ReadCodeSecret(target), secret);
    EXPECT_EQ(installconfig::ReadPassword(target), password);
    r = runAdmin({QStringLiteral("verify"), target, code});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
}

// A new secret signs the codes printed from then on; those printed before still check, unless the
// administrator says explicitly that they must not.
TEST(CodeSecret, ANewSecretKeepsThePrintedCodesCheckingUnlessDropped)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    const QByteArray first = installconfig::ReadCodeSecret(env.folder());
    addSale(env.db(), QStringLiteral("A0000001"), 7);
    addSale(env.db(), QStringLiteral("A0000002"), 8);
    const QString printedBefore = ticketcode::CodeFor(env.db(), first, QStringLiteral("A0000001"));
    const auto verify = [&](const QString& code) {
        return runAdmin({QStringLiteral("verify"), env.folder(), code}).exitCode;
    };

    AdminRun r = runAdmin({QStringLiteral("code-secret"), env.folder()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(installconfig::ReadCodeSecret(env.folder()), first);

    r = runAdmin({QStringLiteral("code-secret"), env.folder(), QStringLiteral("--replace")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray second = installconfig::ReadCodeSecret(env.folder());
    EXPECT_NE(second, first);
    const QString printedAfter = ticketcode::CodeFor(env.db(), second, QStringLiteral("A0000002"));
    EXPECT_EQ(verify(printedBefore), 0);
    EXPECT_EQ(verify(printedAfter), 0);
    // A check code is still the ticket's own: the earlier secret does not make another ticket's pass.
    EXPECT_EQ(verify(QStringLiteral("A0000002-") + printedBefore.section(QLatin1Char('-'), 1)), 4);

    r = runAdmin({QStringLiteral("code-secret"), env.folder(), QStringLiteral("--replace"),
                  QStringLiteral("--drop-old")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(verify(printedBefore), 4);
    EXPECT_EQ(verify(printedAfter), 4);
    EXPECT_EQ(installconfig::ReadCheckSecrets(env.folder()).size(), 1);
    // The password and the engine stay as they were.
    EXPECT_EQ(installconfig::ReadConnection(env.folder()).engine, env.ctx().sConnectionString.engine);
    if (!TestEnv::onServer()) {
        EXPECT_EQ(installconfig::ReadPassword(env.folder()), TestEnv::password());
    }
}

} // namespace
