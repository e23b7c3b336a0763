#include "data/SqliteDatabase.h"

#include "core/DataFiles.h"
#include "core/QrlError.h"
#include "core/StoredDate.h"
#include "data/DateColumns.h"
#include "data/EngineErrors.h"
#include "data/IntegrityCheck.h"
#include "data/FileCipher.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

const QString kSource = QStringLiteral("SQLCipher");

QrlError::Kind kindOf(int rc)
{
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QrlError::Kind::UniqueKey;
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QrlError::Kind::LockTimeout;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QrlError::Kind::Damaged;
    default:
        return QrlError::Kind::Other;
    }
}

// The clerk reads the engine's failure in plain words; the number stays the engine's. A write the
// system refused for want of space, or past the file-size limit a process runs under, is a full disk.
QrlError engineError(int rc, const QString& engineText, sqlite3* db = nullptr)
{
    if (db && (rc & 0xff) == SQLITE_IOERR &&
        (sqlite3_system_errno(db) == ENOSPC || sqlite3_system_errno(db) == EFBIG)) {
        return QrlError(rc, engineerrors::diskFullText(), kSource, kindOf(rc));
    }
    // A page the key does not decrypt fails with the plain error and no words of its own, which no
    // statement of ours meets otherwise: the file is damaged.
    if ((rc & 0xff) == SQLITE_ERROR && engineText == QString::fromUtf8(sqlite3_errstr(SQLITE_ERROR))) {
        return QrlError(SQLITE_CORRUPT, engineerrors::clerkText(SQLITE_CORRUPT, engineText), kSource,
                        QrlError::Kind::Damaged);
    }
    return QrlError(rc, engineerrors::clerkText(rc, engineText), kSource, kindOf(rc));
}

// Why a file that is there cannot be opened for work: the engine keeps two files beside it (its write-
// ahead log and shared index), so its folder must take writes too. Empty when both take them.
QString writeRefusal(const QString& path)
{
    const QFileInfo file(path);
    if (::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0) {
        return QStringLiteral("安裝資料夾「%1」不能寫入：程式要在資料庫檔案旁建立 %2-wal 與 %2-shm 兩個檔案，"
                              "請讓使用售票程式的帳號可以寫入這個資料夾")
            .arg(file.absolutePath(), file.fileName());
    }
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        return QStringLiteral("資料庫檔案不能寫入，請讓使用售票程式的帳號可以寫入這個檔案");
    }
    return {};
}

[[noreturn]] void fail(sqlite3* db, int rc)
{
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw engineError(rc, QString::fromUtf8(msg), db);
}

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fail(db, rc);
    }
}

// What a column holds beyond the engine's own storage classes: the file keeps days and moments as ISO
// text and hands them out as QDate and QDateTime, as the server does.
enum class Held { Plain, Day, Moment, Real };

// A column's declared type: DATE_TEXT and TIMESTAMP_TEXT (text affinity, so the stored text stays
// text), or the engine's own names for reals.
Held heldByDeclaredType(const char* declared)
{
    const QByteArray t = QByteArray(declared).toUpper();
    if (t.startsWith("TIMESTAMP") || t.startsWith("DATETIME")) {
        return Held::Moment;
    }
    if (t.startsWith("DATE")) {
        return Held::Day;
    }
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB")) {
        return Held::Real;
    }
    return Held::Plain;
}

// The days and moments of files made before their columns were declared by type: TEXT there.
Held heldInEarlierFiles(const char* table, const char* column)
{
    if (!table || !column) {
        return Held::Plain;
    }
    for (const DateColumn& c : DateColumns()) {
        if (std::strcmp(c.table, table) == 0 && std::strcmp(c.column, column) == 0) {
            return c.moment ? Held::Moment : Held::Day;
        }
    }
    return Held::Plain;
}

// An invalid day or moment is no date: stored as empty, as on the server.
bool isNoDate(const QVariant& v)
{
    return (v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
           (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid());
}

class SqliteStatement final : public Statement
{
  public:
    SqliteStatement(const SqliteDatabase& owner, sqlite3* db, const QString& sql);
    ~SqliteStatement() override;

    void bind(const QVariantList& params) override;
    bool step() override;
    void reset() override;
    int columnCount() const override;
    QString columnName(int index) const override;
    bool columnNeverNull(int index) const override;
    QVariant value(int index) const override;
    int changes() const override { return sqlite3_changes(mDb); }

  private:
    const SqliteDatabase& mOwner;
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mStmt = nullptr;
    std::vector<Held> mHeld;
};

SqliteStatement::SqliteStatement(const SqliteDatabase& owner, sqlite3* db, const QString& sql)
    : Statement(sql), mOwner(owner), mDb(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &mStmt, nullptr);
    if (rc != SQLITE_OK) {
        throw engineError(rc, QString::fromUtf8(sqlite3_errmsg(db)), db);
    }
    // A column taken straight from a table (also through a view) carries its declared type; a
    // computed one holds what the expression gives.
    const int n = sqlite3_column_count(mStmt);
    mHeld.assign(size_t(n), Held::Plain);
    for (int i = 0; i < n; ++i) {
        const char* declared = sqlite3_column_decltype(mStmt, i);
        if (!declared) {
            continue;
        }
        Held held = heldByDeclaredType(declared);
        if (held == Held::Plain && qstricmp(declared, "TEXT") == 0) {
            held =
                heldInEarlierFiles(sqlite3_column_table_name(mStmt, i), sqlite3_column_origin_name(mStmt, i));
        }
        mHeld[size_t(i)] = held;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(mStmt);
}

void SqliteStatement::bind(const QVariantList& params)
{
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
    const int expected = sqlite3_bind_parameter_count(mStmt);
    if (params.size() != expected) {
        throw QrlError(SQLITE_RANGE,
                       QStringLiteral("%1 values given for %2 parameters").arg(params.size()).arg(expected),
                       kSource);
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        const int pos = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull() || isNoDate(v)) {
            rc = sqlite3_bind_null(mStmt, pos);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                // Yes/no columns store -1 for true, as the legacy files do.
                rc = sqlite3_bind_int64(mStmt, pos, v.toBool() ? -1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
                rc = sqlite3_bind_int64(mStmt, pos, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(mStmt, pos, v.toDouble());
                break;
            // Days and moments as the file stores them, so they compare with the stored text.
            case QMetaType::QDate: {
                const QByteArray t = StoredDate::dayText(v.toDate()).toUtf8();
                rc = sqlite3_bind_text(mStmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray t = StoredDate::momentText(v.toDateTime()).toUtf8();
                rc = sqlite3_bind_text(mStmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(mStmt, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(mStmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        check(mDb, rc);
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    sqlite3_reset(mStmt);
    if (rc == SQLITE_CONSTRAINT_COMMITHOOK) {
        throw mOwner.commitRefusal();
    }
    fail(mDb, rc);
}

void SqliteStatement::reset()
{
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(mStmt);
}

QString SqliteStatement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(mStmt, index));
}

bool SqliteStatement::columnNeverNull(int index) const
{
    const char* table = sqlite3_column_table_name(mStmt, index);
    const char* column = sqlite3_column_origin_name(mStmt, index);
    if (!table || !column) {
        return false;
    }
    int notNull = 0;
    return sqlite3_table_column_metadata(mDb, sqlite3_column_database_name(mStmt, index), table, column,
                                         nullptr, nullptr, &notNull, nullptr, nullptr) == SQLITE_OK &&
           notNull != 0;
}

QVariant SqliteStatement::value(int index) const
{
    if (index < 0 || index >= columnCount()) {
        return {};
    }
    const Held held = size_t(index) < mHeld.size() ? mHeld[size_t(index)] : Held::Plain;
    switch (sqlite3_column_type(mStmt, index)) {
    case SQLITE_INTEGER:
        if (held == Held::Real) {
            return QVariant(double(sqlite3_column_int64(mStmt, index)));
        }
        return QVariant(qlonglong(sqlite3_column_int64(mStmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(mStmt, index));
    case SQLITE_TEXT: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mStmt, index)),
                              sqlite3_column_bytes(mStmt, index));
        // Text that is no day or moment stays as it is, so nothing stored is lost on the way.
        if (held == Held::Day) {
            const QDate day = StoredDate::dayFromText(text);
            return day.isValid() ? QVariant(day) : QVariant(text);
        }
        if (held == Held::Moment) {
            const QDateTime at = StoredDate::momentFromText(text);
            return at.isValid() ? QVariant(at) : QVariant(text);
        }
        return QVariant(text);
    }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(mStmt, index)),
                                   sqlite3_column_bytes(mStmt, index)));
    default:
        return {};
    }
}

// The pages a file made before this version may have, when its salt does not say: today's, then the
// engine's own default, which the earliest files have.
constexpr int kEarlierPageSizes[] = {4096, 1024};

int readSchema(sqlite3* db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

} // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const ConnectionString& cs, OpenMode mode)
{
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase);
    db->mPath = cs.databasePath;
    const bool existing = mode != OpenMode::Create;
    if (existing && !QFileInfo(cs.databasePath).isFile()) {
        throw QrlError(SQLITE_CANTOPEN, QStringLiteral("資料庫檔案不存在：%1").arg(cs.databasePath), kSource);
    }
    // The engine would take an empty file for a new database and make it one on the first write.
    if (existing && QFileInfo(cs.databasePath).size() == 0) {
        throw QrlError(
            SQLITE_NOTADB,
            QStringLiteral("資料庫檔案是空的（0 位元組），不是售票系統的資料庫：%1").arg(cs.databasePath),
            kSource, QrlError::Kind::Damaged);
    }
    const auto why = [&cs](int code) {
        const int primary = code & 0xff;
        const QString refusal = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY
                                    ? writeRefusal(cs.databasePath)
                                    : QString();
        return refusal.isEmpty() ? QString() : QStringLiteral("\r\n") + refusal;
    };
    // A new file is made with the permissions of the office's data before anything is in it; its
    // journals take the file's own.
    const bool creating = mode == OpenMode::Create && QFileInfo(cs.databasePath).size() == 0;
    if (creating && !QFileInfo::exists(cs.databasePath) && !datafiles::Create(cs.databasePath)) {
        const int err = errno;
        throw QrlError(SQLITE_CANTOPEN,
                       QStringLiteral("無法建立資料庫檔案：%1（%2）")
                           .arg(cs.databasePath, QString::fromLocal8Bit(std::strerror(err))),
                       kSource);
    }
    if (mode == OpenMode::Existing) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            datafiles::Restrict(cs.databasePath + suffix);
        }
    }
    const int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray path = cs.databasePath.toUtf8();
    int rc = sqlite3_open_v2(path.constData(), &db->mDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg =
            db->mDb ? QString::fromUtf8(sqlite3_errmsg(db->mDb)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw QrlError(
            rc, QStringLiteral("%1：%2").arg(engineerrors::clerkText(rc, msg), cs.databasePath) + why(rc),
            kSource, kindOf(rc));
    }
    // Waiting starts with the first read: another window may be writing, or recovering after a crash,
    // at the moment this one opens.
    sqlite3_busy_timeout(db->mDb, 5000);
    // The salt at the start of the file says how its key is derived and how large its pages are.
    const QByteArray salt =
        creating ? filecipher::NewSalt(filecipher::NewScheme()) : filecipher::SaltOfFile(cs.databasePath);
    const filecipher::Scheme scheme = filecipher::SchemeOf(salt);
    // A file too short to hold a salt is damaged: the engine's own derivation finds it so.
    const QByteArray key = salt.isEmpty() ? cs.password.toUtf8() : filecipher::KeySpec(cs.password, salt);
    // A wrong password or a damaged file shows on the first read of the schema. A file made before
    // whose pages do not open at today's size is tried with the earliest files' pages, with the key
    // already derived.
    db->mKeySpec = key;
    rc = filecipher::Apply(db->mDb, key, scheme.pageSize ? scheme.pageSize : kEarlierPageSizes[0]);
    check(db->mDb, rc);
    rc = readSchema(db->mDb);
    if (rc == SQLITE_NOTADB && scheme.pageSize == 0 && QFileInfo(cs.databasePath).size() > 0) {
        const QByteArray pages =
            QByteArrayLiteral("PRAGMA cipher_page_size = ") + QByteArray::number(kEarlierPageSizes[1]);
        rc = sqlite3_exec(db->mDb, pages.constData(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = readSchema(db->mDb);
        }
    }
    if (rc != SQLITE_OK) {
        const int code = rc;
        // The schema read is our own fixed statement: a plain error from it is a page the key does
        // not decrypt, which the cipher reports without calling it damage.
        if ((code & 0xff) == SQLITE_ERROR) {
            throw QrlError(SQLITE_CORRUPT, QStringLiteral("資料庫檔案已損壞：%1").arg(cs.databasePath),
                           kSource, QrlError::Kind::Damaged);
        }
        const QString msg = code == SQLITE_NOTADB
                                ? QStringLiteral("資料庫密碼不正確或檔案已損壞")
                                : engineerrors::clerkText(code, QString::fromUtf8(sqlite3_errmsg(db->mDb)));
        throw QrlError(code, QStringLiteral("%1：%2").arg(msg, cs.databasePath) + why(code), kSource,
                       kindOf(code));
    }
    sqlite3_extended_result_codes(db->mDb, 1);
    // Each page is decrypted on its way into the cache, and memory-mapped reads do not apply to a keyed
    // file: the cache holds the whole file while it is small and up to 128 MB of a large one.
    const qint64 cacheKiB =
        std::clamp(QFileInfo(cs.databasePath).size() / 1024 * 5 / 4, qint64(32 * 1024), qint64(128 * 1024));
    if (mode == OpenMode::ReadOnly) {
        // A copy being checked keeps its journal mode.
        db->executeScript(QStringLiteral("PRAGMA cache_size=-%1;").arg(cacheKiB));
    } else {
        db->executeScript(
            QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-%1;")
                .arg(cacheKiB));
        db->noteIdentity();
        sqlite3_commit_hook(db->mDb, &SqliteDatabase::guardCommit, db.get());
    }
    return db;
}

void SqliteDatabase::noteIdentity()
{
    // The path is looked up right after the open; the engine's own look at it tells whether it still
    // named the file it opened by then.
    int moved = 1;
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(mPath);
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0 &&
        ::stat(path.constData(), &st) == 0) {
        mIdentified = true;
        mDevice = st.st_dev;
        mInode = st.st_ino;
    }
    mHeader = headerBytes();
}

QByteArray SqliteDatabase::headerBytes() const
{
    // Read from the open file itself, beneath the cipher.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        return {};
    }
    QByteArray bytes(16, '\0');
    if (file->pMethods->xRead(file, bytes.data(), int(bytes.size()), 0) != SQLITE_OK) {
        // A new file has no pages on the disk before its first checkpoint.
        return {};
    }
    return bytes;
}

bool SqliteDatabase::stillAtItsPath() const
{
    if (mIdentified) {
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(mPath);
        if (::stat(path.constData(), &st) != 0 || st.st_dev != mDevice || st.st_ino != mInode) {
            return false;
        }
    }
    return mHeader.isEmpty() || headerBytes() == mHeader;
}

int SqliteDatabase::guardCommit(void* self)
{
    auto* db = static_cast<SqliteDatabase*>(self);
    db->mRefusal = Refusal::None;
    if (!db->stillAtItsPath()) {
        db->mRefusal = Refusal::Moved;
        return 1;
    }
    if (db->mHeader.isEmpty()) {
        db->mHeader = db->headerBytes();
    }
    if (db->mCheck) {
        // A reader waits for no writer here, so the check goes on to its end.
        db->mDamage = db->mCheck->verdict();
        if (!db->mDamage.isEmpty()) {
            db->mRefusal = Refusal::Damaged;
            return 1;
        }
    }
    return 0;
}

QrlError SqliteDatabase::commitRefusal() const
{
    if (mRefusal == Refusal::Damaged) {
        return QrlError(SQLITE_CORRUPT,
                        engineerrors::clerkText(SQLITE_CORRUPT, mDamage.join(QStringLiteral("; "))), kSource,
                        QrlError::Kind::Damaged);
    }
    return QrlError(SQLITE_CONSTRAINT_COMMITHOOK,
                    QStringLiteral("資料庫檔案在程式開啟之後被刪除，或被另一個檔案取代：%1\r\n"
                                   "這次的變更沒有儲存，之後的儲存也都不會進行。\r\n"
                                   "請結束程式（結束時的備份會保存程式開啟中的資料庫），"
                                   "再請系統管理員確認資料庫檔案後重新開啟程式。")
                        .arg(mPath),
                    kSource);
}

SqliteDatabase::~SqliteDatabase()
{
    clearCache();
    if (mDb) {
        sqlite3_close_v2(mDb);
    }
}

std::unique_ptr<Statement> SqliteDatabase::prepare(const QString& sql)
{
    return std::make_unique<SqliteStatement>(*this, mDb, sql);
}

void SqliteDatabase::executeScript(const QString& script)
{
    checkNotLost();
    control(script);
}

bool SqliteDatabase::engineInTransaction() const
{
    return sqlite3_get_autocommit(mDb) == 0;
}

void SqliteDatabase::control(const QString& sql)
{
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(mDb, utf8.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        const QrlError e = rc == SQLITE_CONSTRAINT_COMMITHOOK ? commitRefusal() : engineError(rc, msg, mDb);
        noteFailure(e);
        throw e;
    }
}

void SqliteDatabase::beginWrite()
{
    // The writer's lock at once: a deferred transaction that read first could not write later
    // once another window committed.
    beginLevel(QStringLiteral("BEGIN IMMEDIATE"));
}

QStringList SqliteDatabase::integrityProblems(bool quick)
{
    QStringList problems;
    Query q(*this,
            quick ? QStringLiteral("PRAGMA quick_check(20)") : QStringLiteral("PRAGMA integrity_check(20)"));
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok")) {
            problems << line;
        }
    }
    return problems;
}

QStringList SqliteDatabase::tableNames()
{
    QStringList names;
    Query q(*this,
            QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

QStringList SqliteDatabase::columnNames(const QString& table)
{
    QStringList names;
    if (!hasTable(table)) {
        return names;
    }
    // The name is one of the database's own, so quoting it here cannot change the statement.
    Query q(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    while (q.next()) {
        names << q.value(1).toString();
    }
    return names;
}

QStringList SqliteDatabase::indexNames(const QString& table)
{
    QStringList names;
    // The engine's own indexes for a key have no statement of their own.
    Query q(
        *this,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE "
                       "AND sql IS NOT NULL ORDER BY name"),
        {table});
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

bool SqliteDatabase::hasTable(const QString& table)
{
    return scalar(
               QStringLiteral(
                   "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
               {table})
        .isValid();
}
