#include "data/FileCipher.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Made by qrl-admin init-db --demo of this version (scrypt key, 4096-byte pages, the cipher settings
// set at every open) with one sale added, and kept as it was made: whatever the engine's defaults
// become, an office's file of today must keep opening.
const QString kCommittedPassword = QStringLiteral("fixture-made-by-1.0.7");

QString committedCopy(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("qrl.mdb"));
    // Opened, the file turns to write-ahead logging: the committed one stays as it is.
    QFile::copy(QDir(qEnvironmentVariable("QRL_SOURCE_DIR"))
                    .filePath(QStringLiteral("tests/data/files/qrl-2026-12.mdb")),
                copy);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

TEST(CommittedFile, AFileMadeByThisVersionOpensWithItsSettingsAndData)
{
    QTemporaryDir dir;
    const QString file = committedCopy(dir);
    ASSERT_TRUE(QFile::exists(file));
    const filecipher::Scheme scheme = filecipher::SchemeOf(filecipher::SaltOfFile(file));
    EXPECT_TRUE(scheme.scrypt);
    EXPECT_EQ(scheme.scryptLogN, 15);
    EXPECT_EQ(scheme.pageSize, 4096);

    auto db = Database::open(ConnectionString{file, kCommittedPassword});
    EXPECT_NO_THROW(schema::CheckInstalled(*db));
    EXPECT_EQ(db->integrityProblems(false), QStringList());
    {
        Query q(*db,
                QStringLiteral(R"(SELECT "車票編號", "乘車日期", "座位編號", "票價" FROM "O_售票紀錄")"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("A0000001"));
        EXPECT_EQ(q.value(1).toDate(), QDate(2026, 12, 20));
        EXPECT_EQ(q.value(2).toInt(), 7);
        EXPECT_EQ(q.value(3).toInt(), 196);
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(keptDayTotals(*db), QStringList{QStringLiteral("2026-12-18|1|196|0|0")});
    // Every setting it was opened with is the one it was made with, whatever the library's defaults.
    const struct
    {
        const char* pragma;
        const char* value;
    } settings[] = {{"cipher_page_size", "4096"},
                    {"kdf_iter", "64000"},
                    {"cipher_use_hmac", "1"},
                    {"fast_kdf_iter", "2"}};
    for (const auto& s : settings) {
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(s.pragma))).toString(),
                  QLatin1String(s.value))
            << s.pragma;
    }
    db.reset();
    EXPECT_THROW(Database::open(ConnectionString{file, kCommittedPassword.chopped(1)}), QrlError);
}

// The key is derived once per process for a file: every further open, as each connection of the
// program makes one, takes it ready, and a copy (a backup) opens with the same key.
TEST(CommittedFile, ACopyOpensWithTheSameSettings)
{
    QTemporaryDir dir;
    const QString file = committedCopy(dir);
    const QString copy = dir.filePath(QStringLiteral("copy.bak"));
    ASSERT_TRUE(QFile::copy(file, copy));
    auto a = Database::open(ConnectionString{file, kCommittedPassword});
    auto b = Database::open(ConnectionString{copy, kCommittedPassword}, Database::OpenMode::ReadOnly);
    EXPECT_EQ(a->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(),
              b->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt());
}

} // namespace
