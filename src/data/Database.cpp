#include "data/Database.h"

#include "core/QrlError.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kSource = QStringLiteral("SQLCipher");

[[noreturn]] void fail(sqlite3* db, int rc)
{
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw QrlError(rc, QString::fromUtf8(msg), kSource);
}

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fail(db, rc);
    }
}

} // namespace

Statement::Statement(sqlite3* db, const QString& sql) : mDb(db), mSql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &mStmt, nullptr);
    if (rc != SQLITE_OK) {
        throw QrlError(rc, QString::fromUtf8(sqlite3_errmsg(db)), kSource);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(mStmt);
}

void Statement::bind(const QVariantList& params)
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
        if (!v.isValid() || v.isNull()) {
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
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
                rc = sqlite3_bind_text(mStmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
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

bool Statement::step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    sqlite3_reset(mStmt);
    fail(mDb, rc);
}

void Statement::reset()
{
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(mStmt);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(mStmt, index));
}

int Statement::columnIndex(const QString& name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QVariant Statement::value(int index) const
{
    if (index < 0 || index >= columnCount()) {
        return {};
    }
    switch (sqlite3_column_type(mStmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(mStmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(mStmt, index));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mStmt, index)),
                                          sqlite3_column_bytes(mStmt, index)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(mStmt, index)),
                                   sqlite3_column_bytes(mStmt, index)));
    default:
        return {};
    }
}

Query::Query(Database& db, const QString& sql, const QVariantList& params)
{
    Statement& cached = db.cached(sql);
    if (cached.inUse()) {
        // The same text is already being walked (a nested lookup): this cursor gets its own statement.
        mOwned = std::make_unique<Statement>(db.handle(), sql);
        mStmt = mOwned.get();
    } else {
        mStmt = &cached;
    }
    mStmt->bind(params);
    mStmt->setInUse(true);
}

Query::~Query()
{
    mStmt->reset();
    mStmt->setInUse(false);
}

bool Query::next()
{
    mAtRow = mStmt->step();
    return mAtRow;
}

QStringList Query::columnNames() const
{
    QStringList names;
    for (int i = 0; i < columnCount(); ++i) {
        names << columnName(i);
    }
    return names;
}

QVariant Query::value(int index) const
{
    return mAtRow ? mStmt->value(index) : QVariant();
}

QVariant Query::value(const QString& name) const
{
    return mAtRow ? mStmt->value(mStmt->columnIndex(name)) : QVariant();
}

std::unique_ptr<Database> Database::open(const ConnectionString& cs, OpenMode mode)
{
    std::unique_ptr<Database> db(new Database);
    db->mPath = cs.databasePath;
    if (mode == OpenMode::Existing && !QFileInfo(cs.databasePath).isFile()) {
        throw QrlError(SQLITE_CANTOPEN, QStringLiteral("資料庫檔案不存在：%1").arg(cs.databasePath), kSource);
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX
                      | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray path = cs.databasePath.toUtf8();
    int rc = sqlite3_open_v2(path.constData(), &db->mDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db->mDb ? QString::fromUtf8(sqlite3_errmsg(db->mDb)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw QrlError(rc, QStringLiteral("%1：%2").arg(msg, cs.databasePath), kSource);
    }
    const QByteArray key = cs.password.toUtf8();
    rc = sqlite3_key(db->mDb, key.constData(), int(key.size()));
    check(db->mDb, rc);
    // A wrong password or a damaged file shows on the first read of the schema.
    rc = sqlite3_exec(db->mDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int code = rc;
        const QString msg = code == SQLITE_NOTADB
                                ? QStringLiteral("資料庫密碼不正確或檔案已損壞")
                                : QString::fromUtf8(sqlite3_errmsg(db->mDb));
        throw QrlError(code, QStringLiteral("%1：%2").arg(msg, cs.databasePath), kSource);
    }
    sqlite3_extended_result_codes(db->mDb, 1);
    sqlite3_busy_timeout(db->mDb, 5000);
    // Each page is decrypted on its way into the cache: a larger cache keeps the hot index pages there.
    db->executeScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768;"));
    return db;
}

Database::~Database()
{
    mCache.clear();
    if (mDb) {
        sqlite3_close_v2(mDb);
    }
}

Statement& Database::cached(const QString& sql)
{
    auto it = mCache.find(sql);
    if (it == mCache.end()) {
        it = mCache.emplace(sql, std::make_unique<Statement>(mDb, sql)).first;
    }
    return *it->second;
}

int Database::execute(const QString& sql, const QVariantList& params)
{
    Query q(*this, sql, params);
    while (q.next()) {
    }
    return sqlite3_changes(mDb);
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    Query q(*this, sql, params);
    if (q.next()) {
        return q.value(0);
    }
    return {};
}

void Database::executeScript(const QString& script)
{
    char* err = nullptr;
    const QByteArray utf8 = script.toUtf8();
    const int rc = sqlite3_exec(mDb, utf8.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw QrlError(rc, msg, kSource);
    }
}

void Database::begin()
{
    execute(QStringLiteral("SAVEPOINT qrl_%1").arg(mDepth + 1));
    ++mDepth;
}

void Database::commit()
{
    if (mDepth == 0) {
        return;
    }
    execute(QStringLiteral("RELEASE qrl_%1").arg(mDepth));
    --mDepth;
}

void Database::rollback()
{
    if (mDepth == 0) {
        return;
    }
    const QString name = QStringLiteral("qrl_%1").arg(mDepth);
    execute(QStringLiteral("ROLLBACK TO ") + name);
    execute(QStringLiteral("RELEASE ") + name);
    --mDepth;
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(mDb);
}

QStringList Database::tableNames()
{
    QStringList names;
    Query q(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

QStringList Database::columnNames(const QString& table)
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

bool Database::hasTable(const QString& table)
{
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
                  {table})
        .isValid();
}

bool Database::hasColumn(const QString& table, const QString& column)
{
    const QStringList cols = columnNames(table);
    for (const QString& c : cols) {
        if (c.compare(column, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

Transaction::~Transaction()
{
    if (!mDone) {
        try {
            mDb.rollback();
        } catch (...) {
            // A failed roll-back leaves the savepoint to the connection's own end.
        }
    }
}

void Transaction::commit()
{
    mDb.commit();
    mDone = true;
}

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isConstraintError(int number)
{
    return (number & 0xff) == SQLITE_CONSTRAINT;
}
