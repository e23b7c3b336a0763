/*
 * Runs SQL on one connection, whichever engine is behind it, and keeps the count of nested
 * transaction levels in step with that engine. A query borrows a statement from the cache by its
 * text, binds and steps it, and gives it back when destroyed; execute, scalar and the default
 * batch calls are built on that cursor. A failed step that cost the engine its transaction is
 * remembered in mLostBy, which later queries and commits throw until the outermost level ends.
 * Transaction and ReadSnapshot tie a level to a scope.
 */
#include "data/Database.h"

#include "core/QrlError.h"
#include "data/PgDatabase.h"
#include "data/SqliteDatabase.h"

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

Query::Query(Database& db, const QString& sql, const QVariantList& params) : mDb(&db)
{
    db.checkNotLost();
    Statement& cached = db.cached(sql);
    if (cached.inUse()) {
        // The same text is already being walked (a nested lookup): this cursor gets its own statement.
        mOwned = db.prepare(sql);
        mStmt = mOwned.get();
    } else {
        mStmt = &cached;
    }
    mStmt->bind(params);
    // Marked only after the bind: a constructor that throws runs no destructor, so an earlier mark
    // would stay on the cached statement for good.
    mStmt->setInUse(true);
}

Query::~Query()
{
    mStmt->reset();
    mStmt->setInUse(false);
}

bool Query::next()
{
    try {
        mAtRow = mStmt->step();
    } catch (const QrlError& e) {
        mAtRow = false;
        mDb->noteFailure(e);
        throw;
    }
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
    if (cs.engine == Engine::Server) {
        return PgDatabase::open(cs);
    }
    return SqliteDatabase::open(cs, mode);
}

// Keyed by the exact text. The statements are held by pointer, so a reference given out stays
// valid while the map grows, until clearCache.
Statement& Database::cached(const QString& sql)
{
    auto it = mCache.find(sql);
    if (it == mCache.end()) {
        it = mCache.emplace(sql, prepare(sql)).first;
    }
    return *it->second;
}

int Database::execute(const QString& sql, const QVariantList& params)
{
    Query q(*this, sql, params);
    // The rows are discarded, but the statement must reach its end before changes() counts.
    while (q.next()) {
    }
    return q.changes();
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    Query q(*this, sql, params);
    if (q.next()) {
        return q.value(0);
    }
    return {};
}

QVariantList Database::executeBatch(const QList<BatchStatement>& statements)
{
    QVariantList values;
    for (const BatchStatement& s : statements) {
        values << scalar(s.sql, s.params);
    }
    return values;
}

void Database::commitAfter(const QList<BatchStatement>& statements)
{
    executeBatch(statements);
    commit();
}

void Database::noteFailure(const QrlError& error)
{
    // Only the first failure is kept, and only if it ended the transaction; an error the
    // transaction survived is left to the caller.
    if (!mLostBy && transactionLost()) {
        mLostBy = error;
    }
}

QrlError Database::lostError() const
{
    if (mLostBy) {
        return *mLostBy;
    }
    return QrlError(-1, QStringLiteral("資料庫交易已中止，這次的變更都沒有儲存"), QStringLiteral("QRL"));
}

void Database::checkNotLost() const
{
    if (transactionLost()) {
        throw lostError();
    }
}

void Database::begin()
{
    beginLevel(QStringLiteral("BEGIN"));
}

void Database::beginLevel(const QString& outermost)
{
    if (mDepth == 0) {
        if (engineInTransaction()) {
            // A roll-back that failed earlier left the engine's transaction open: it holds nothing wanted.
            control(QStringLiteral("ROLLBACK"));
        }
        control(outermost);
    } else {
        checkNotLost();
        // The level about to begin names the savepoint: at depth 1 this makes qrl_2, which commit
        // and rollback find again at depth 2. The depth rises only once the engine has accepted
        // the statement.
        control(QStringLiteral("SAVEPOINT qrl_%1").arg(mDepth + 1));
    }
    ++mDepth;
}

void Database::commit()
{
    if (mDepth == 0) {
        return;
    }
    if (transactionLost()) {
        // Copied before endLevel, which clears mLostBy when the outermost level ends.
        const QrlError e = lostError();
        endLevel();
        throw e;
    }
    try {
        if (mDepth == 1) {
            commitTransaction();
        } else {
            control(QStringLiteral("RELEASE SAVEPOINT qrl_%1").arg(mDepth));
        }
    } catch (const QrlError&) {
        // The engine may have ended the transaction with the failure; then this level is over too.
        if (!engineInTransaction()) {
            endLevel();
        }
        // If the engine's transaction is still open, the level stays counted and the caller must
        // roll it back.
        throw;
    }
    endLevel();
}

void Database::rollback()
{
    if (mDepth == 0) {
        return;
    }
    const int level = mDepth;
    // Read before endLevel: at depth 0 transactionLost is false, and a ROLLBACK would go to an
    // engine with no transaction.
    const bool lost = transactionLost();
    // The level ends whatever the engine answers: a caller that rolls back has given it up.
    endLevel();
    if (lost) {
        return;
    }
    if (level == 1) {
        control(QStringLiteral("ROLLBACK"));
    } else {
        const QString name = QStringLiteral("qrl_%1").arg(level);
        control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        // ROLLBACK TO undoes the changes but keeps the savepoint itself, so it is released as
        // well.
        control(QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
}

void Database::endLevel()
{
    --mDepth;
    if (mDepth == 0) {
        mLostBy.reset();
    }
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

// The level check protects the outer work: if the failed commit of level 2 already ended it, the
// depth is 1, and a roll-back here would undo level 1.
Transaction::~Transaction()
{
    // A commit that failed may have ended this level already (the engine rolled it back).
    if (!mDone && mDb.transactionDepth() >= mLevel) {
        try {
            mDb.rollback();
        } catch (...) {
            // A failed roll-back leaves the savepoint to the connection's own end.
        }
    }
}

ReadSnapshot::~ReadSnapshot()
{
    if (mDb.transactionDepth() >= mLevel) {
        try {
            mDb.rollback();
        } catch (...) {
            // A failed roll-back leaves the read transaction to the connection's own end.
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
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString columnList(Database& db, const QString& table)
{
    QStringList quoted;
    for (const QString& name : db.columnNames(table)) {
        quoted << quoteIdentifier(name);
    }
    return quoted.join(QStringLiteral(", "));
}

bool isUniqueKeyError(const QrlError& e)
{
    return e.kind() == QrlError::Kind::UniqueKey;
}
