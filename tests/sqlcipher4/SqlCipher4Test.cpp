// Built against SQLCipher 4 alone: the files this version makes open with the next Debian's library,
// keyed and set up by the program's own code.
#include "data/FileCipher.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Handle openHandle(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return Handle(db, &sqlite3_close);
}

// The first column of the first row, as text; empty on a failure.
QString first(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return value;
}

// Opens a file as the program does: the key from its salt, every cipher setting from its scheme.
Handle openAsTheProgram(const QString& path, const QString& password)
{
    Handle db = openHandle(path);
    const QByteArray salt = filecipher::SaltOfFile(path);
    const filecipher::Scheme scheme = filecipher::SchemeOf(salt);
    EXPECT_EQ(filecipher::Apply(db.get(), filecipher::KeySpec(password, salt),
                                scheme.pageSize ? scheme.pageSize : 4096),
              SQLITE_OK);
    return db;
}

// Copied, so that opening (which may turn the file to write-ahead logging) leaves the original.
QString copyOf(const QString& file, const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QFileInfo(file).fileName());
    QFile::remove(copy);
    QFile::copy(file, copy);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

void expectWholeInstallation(const QString& path, const QString& password, const QString& sales)
{
    Handle db = openAsTheProgram(path, password);
    EXPECT_EQ(first(db.get(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(first(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'O_售票紀錄'"),
              QStringLiteral("1"));
    EXPECT_EQ(first(db.get(), "SELECT count(*) FROM \"O_售票紀錄\""), sales);
    EXPECT_EQ(first(db.get(), "PRAGMA cipher_hmac_algorithm"), QStringLiteral("HMAC_SHA1"));
    EXPECT_EQ(first(db.get(), "PRAGMA cipher_kdf_algorithm"), QStringLiteral("PBKDF2_HMAC_SHA1"));
    EXPECT_EQ(first(db.get(), "PRAGMA cipher_page_size"), QStringLiteral("4096"));

    // With SQLCipher 4's own defaults, the same key opens nothing: the settings are what makes it open.
    Handle plain = openHandle(path);
    const QByteArray key = filecipher::KeySpec(password, filecipher::SaltOfFile(path));
    sqlite3_key(plain.get(), key.constData(), int(key.size()));
    EXPECT_NE(sqlite3_exec(plain.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK);
}

TEST(SqlCipher4, IsTheLibraryLinked)
{
    Handle db = openHandle(QStringLiteral(":memory:"));
    EXPECT_TRUE(first(db.get(), "PRAGMA cipher_version").startsWith(QLatin1String("4.")));
}

// The file kept in the tests, made by this version with SQLCipher 3.4, with its one sale.
TEST(SqlCipher4, OpensTheCommittedFile)
{
    QTemporaryDir dir;
    const QString file = copyOf(QDir(qEnvironmentVariable("QRL_SOURCE_DIR"))
                                    .filePath(QStringLiteral("tests/data/files/qrl-2026-12.mdb")),
                                dir);
    ASSERT_TRUE(QFile::exists(file));
    expectWholeInstallation(file, QStringLiteral("fixture-made-by-1.0.7"), QStringLiteral("1"));
    Handle db = openAsTheProgram(file, QStringLiteral("fixture-made-by-1.0.7"));
    EXPECT_EQ(first(db.get(), "SELECT \"票價\" FROM \"O_售票紀錄\" WHERE \"車票編號\" = 'A0000001'"),
              QStringLiteral("196"));
    EXPECT_NE(first(openAsTheProgram(file, QStringLiteral("fixture-made-by-1.0.8")).get(),
                    "PRAGMA integrity_check"),
              QStringLiteral("ok"));
}

// A file made now by qrl-admin init-db, linked with the system's SQLCipher 3.4.
TEST(SqlCipher4, OpensAFreshlyMadeFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made"));
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QRL_DB_PASSWORD"), QStringLiteral("fresh-office-password"));
    admin.setProcessEnvironment(env);
    admin.start(QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl-admin")),
                {QStringLiteral("init-db"), folder, QStringLiteral("--demo")});
    ASSERT_TRUE(admin.waitForFinished(120000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    expectWholeInstallation(QDir(folder).filePath(QStringLiteral("qrl.mdb")),
                            QStringLiteral("fresh-office-password"), QStringLiteral("0"));
}

} // namespace
