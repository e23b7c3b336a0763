#include "TestEnv.h"
#include "data/Backup.h"
#include "data/modDB.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(BackupNames, OneFilePerWeekdayFromMonday)
{
    const QDate monday(2026, 12, 14);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(backup::FileName(QStringLiteral("/b/"), monday.addDays(i)),
                  QStringLiteral("/b/備份資料檔-0%1-qrl.bak").arg(i + 1));
    }
}

TEST(BackupMessage, SizeRoundsHalfToEvenAndTimeIsMinutesAndSeconds)
{
    const qint64 mb = 1048576;
    const struct
    {
        qint64 bytes;
        qint64 expected;
    } sizes[] = {{0, 0}, {mb / 2, 0}, {mb / 2 + 1, 1}, {mb * 5 / 2, 2}, {mb * 7 / 2, 4}, {mb * 3 - 1, 3}, {mb * 3, 3}};
    for (const auto& s : sizes) {
        EXPECT_EQ(backup::SizeInMegabytes(s.bytes), s.expected) << s.bytes;
    }
    EXPECT_EQ(backup::DoneMessage(65, QStringLiteral("/b/x.bak"), mb * 7 / 2),
              QStringLiteral("備份完畢，共使用01分05秒\r\n\r\n備份路徑名稱：/b/x.bak\r\n檔案容量大小：4MB"));
}

QString insertSale(const QString& ticket)
{
    return QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "乘車日期", "車線", "車次", "車種", "票價") VALUES ('%1', '2026-12-20', 1, 5, 2, 100))")
        .arg(ticket);
}

TEST(Backup, CopiesCommittedSalesOfOtherConnectionsAndReplacesTheWeekdayFile)
{
    TestEnv env; // the clock stands on Friday 2026-12-18
    const QString target = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last week");
    old.close();

    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    other->db().execute(insertSale(QStringLiteral("A0000001")));

    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    const auto& p = env.ui().lastPrompt();
    EXPECT_EQ(p.title, QStringLiteral("備份"));
    EXPECT_EQ(p.icon, MsgIcon::Information);
    EXPECT_TRUE(p.text.startsWith(QStringLiteral("備份完畢，共使用00分")));
    EXPECT_TRUE(p.text.contains(QStringLiteral("備份路徑名稱：") + target + QStringLiteral("\r\n檔案容量大小：0MB")));
    EXPECT_EQ(env.ctx().dbMain, nullptr);

    auto copy = Database::open(ConnectionString{target, TestEnv::password()});
    EXPECT_EQ(copy->scalar(QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄")")).toString(), QStringLiteral("A0000001"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
}

TEST(Backup, MissingDatabaseFileCopiesNothing)
{
    TestEnv env;
    env.ctx().sDatabaseName = QDir(env.folder()).filePath(QStringLiteral("gone.mdb"));
    env.ui().expectMessage();
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().lastPrompt().text, QStringLiteral("資料庫檔案路徑不正確"));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    EXPECT_FALSE(QFile::exists(QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"))));
}

TEST(Backup, AFailedCopyKeepsLastWeeksFileAndLeavingEndsWithoutAMessage)
{
    TestEnv env;
    const QString target = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last week");
    old.close();
    // The temporary copy cannot be made: a folder stands where it would go.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral(".tmp")));

    env.ui().expectErrorReport(4).expectErrorReport(3);
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().prompts().size(), 2u);
    EXPECT_TRUE(env.ui().prompts().front().text.endsWith(QStringLiteral("例外程序：\tmodDB.Backup\r\n")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last week"));
}

TEST(Backup, MissingBackupFolderIsReported)
{
    TestEnv env;
    env.ctx().sBackupPath = QDir(env.folder()).filePath(QStringLiteral("no/such/folder/"));
    env.ui().expectErrorReport(3);
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
}

} // namespace
