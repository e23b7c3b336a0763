/*
 * Writes an SQLite database file out again as a second file under a new password, leaving the
 * source as it was. The target is created and keyed first, then filled through SQLite's backup
 * interface while a transaction is held on the source. Row counts taken in that transaction are
 * compared with those of the finished copy, reopened read-only with the new password. Putting the
 * copy in the source's place is left to the caller.
 */
#include "data/Rekey.h"

#include "core/DataFiles.h"
#include "core/QrlError.h"
#include "data/EngineErrors.h"
#include "data/FileCipher.h"
#include "data/Schema.h"
#include "data/SqliteDatabase.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QMap>

#include <cerrno>
#include <cstring>

namespace rekey {

namespace {

const QString kSource = QStringLiteral("rekey");

QMap<QString, qint64> rowsOfTables(Database& db)
{
    // The names are gathered first, so the listing query is finished before the counts run.
    QStringList tables;
    {
        Query q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (q.next()) {
            tables << q.value(0).toString();
        }
    }
    QMap<QString, qint64> rows;
    for (const QString& t : tables) {
        rows.insert(t, db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(t)).toLongLong());
    }
    return rows;
}

// Side files go too: SQLite could take a leftover journal or WAL for the new file's own and replay
// it.
void removeCopy(const QString& target)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(target + suffix);
    }
}

} // namespace

void CopyKeyedAnew(Database& source, const QString& target, const QString& newPassword)
{
    auto* file = dynamic_cast<SqliteDatabase*>(&source);
    // The backup needs an SQLite handle; any other engine is refused before the target is touched.
    if (!file) {
        throw QrlError(SQLITE_MISUSE, QStringLiteral("只有資料庫檔案有密碼可以更換"), kSource);
    }
    removeCopy(target);
    if (!datafiles::Create(target)) {
        throw QrlError(errno,
                       QStringLiteral("無法建立檔案：%1（%2）")
                           .arg(target, QString::fromLocal8Bit(std::strerror(errno))),
                       kSource);
    }
    sqlite3* dest = nullptr;
    // Never returns. Callers' message arguments are evaluated before the call, so sqlite3_errmsg
    // still reads an open handle.
    const auto fail = [&](int rc, const QString& why) {
        sqlite3_close_v2(dest);
        dest = nullptr;
        removeCopy(target);
        throw QrlError(rc, why, kSource);
    };
    // Without SQLITE_OPEN_CREATE this opens only the file made above.
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    // A page-for-page copy has the file's pages; its salt names them with the new derivation.
    filecipher::Scheme scheme = filecipher::NewScheme();
    scheme.pageSize = source.scalar(QStringLiteral("PRAGMA page_size")).toInt();
    const QByteArray salt = filecipher::NewSalt(scheme);
    // The key must be set before the journal mode, the first statement to touch the file.
    rc = filecipher::Apply(dest, filecipher::KeySpec(newPassword, salt), scheme.pageSize);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        fail(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errmsg(dest))));
    }
    QMap<QString, qint64> rows;
    {
        // Counts and pages come from one transaction; a row added between them would make a good
        // copy fail the comparison below.
        Transaction reading(source);
        rows = rowsOfTables(source);
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", file->handle(), "main");
        if (!b) {
            fail(sqlite3_errcode(dest),
                 engineerrors::clerkText(sqlite3_errcode(dest), QString::fromUtf8(sqlite3_errmsg(dest))));
        }
        do {
            // -1 asks for all remaining pages at once; a busy or locked database is tried again
            // after 20 ms.
            rc = sqlite3_backup_step(b, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                sqlite3_sleep(20);
            }
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            fail(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errstr(rc))));
        }
    }
    sqlite3_close_v2(dest);
    dest = nullptr;
    // The copy is proven as a new start would find it, before anything is replaced by it.
    try {
        auto copy = Database::open(ConnectionString{target, newPassword}, Database::OpenMode::ReadOnly);
        const QStringList problems = copy->integrityProblems(false);
        if (!problems.isEmpty()) {
            throw QrlError(
                SQLITE_CORRUPT,
                QStringLiteral("新的資料庫檔案沒有通過檢查：%1").arg(problems.join(QStringLiteral("; "))),
                kSource, QrlError::Kind::Damaged);
        }
        schema::CheckInstalled(*copy);
        // Names and counts must both match: 12 rows against 11, or a missing table, rejects the
        // copy.
        if (rowsOfTables(*copy) != rows) {
            throw QrlError(SQLITE_CORRUPT, QStringLiteral("新的資料庫檔案與原檔案的資料筆數不同"), kSource,
                           QrlError::Kind::Damaged);
        }
    } catch (const QrlError&) {
        // Unwinding has already closed the checking connection, so the file is no longer held open
        // here.
        removeCopy(target);
        throw;
    }
    // What the check's connection left beside the closed copy holds nothing of it.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
}

} // namespace rekey
