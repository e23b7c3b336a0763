#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/QrlError.h"

#include <memory>
#include <optional>
#include <unordered_map>

// Which engine holds an installation's data: the encrypted file beside the program, or a server shared by
// windows.
enum class Engine {
    File,
    Server,
};

// Where the database lives and the installation's password. Never logged, shown or stored by the program.
struct ConnectionString
{
    ConnectionString() = default;
    // The encrypted file at a path.
    ConnectionString(QString path, QString pw) : databasePath(std::move(path)), password(std::move(pw)) {}
    static ConnectionString onServer(QString serverParameters, QString pw)
    {
        ConnectionString cs;
        cs.engine = Engine::Server;
        cs.server = std::move(serverParameters);
        cs.password = std::move(pw);
        return cs;
    }

    QString databasePath;
    QString password;
    Engine engine = Engine::File;
    // The server's connection parameters (a libpq connection string or URI), without the password.
    QString server;
};

class Database;

// One statement of a batch and its parameters.
struct BatchStatement
{
    QString sql;
    QVariantList params;
};

// A prepared statement owned by its database's cache. Each engine prepares, binds and steps it its own way.
class Statement
{
  public:
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A QDate or QDateTime binds as a date or time stamp (the file's ISO text); an invalid one as null.
    virtual void bind(const QVariantList& params) = 0;
    // Steps to the next row; false at the end.
    virtual bool step() = 0;
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int index) const = 0;
    // The column is a table's column declared NOT NULL; false where the engine does not tell.
    virtual bool columnNeverNull(int /*index*/) const { return false; }
    int columnIndex(const QString& name) const;
    // Typed alike on every engine: integers (and yes/no, -1 or 0) as qlonglong, reals as double, text as
    // QString, a date column as QDate, a time stamp as QDateTime, an invalid QVariant for null. A
    // computed value has the type of what computes it (the file gives a date computed in SQL as text).
    virtual QVariant value(int index) const = 0;
    // The rows changed by the statement last run to its end.
    virtual int changes() const = 0;

    const QString& sql() const { return mSql; }
    bool inUse() const { return mInUse; }
    void setInUse(bool inUse) { mInUse = inUse; }

  protected:
    explicit Statement(QString sql) : mSql(std::move(sql)) {}

  private:
    QString mSql;
    bool mInUse = false;
};

// A forward-only, read-only cursor over a query's rows. Borrows a cached statement and resets it when done.
class Query
{
  public:
    Query(Database& db, const QString& sql, const QVariantList& params = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool next();
    int columnCount() const { return mStmt->columnCount(); }
    QString columnName(int index) const { return mStmt->columnName(index); }
    QStringList columnNames() const;
    bool columnNeverNull(int index) const { return mStmt->columnNeverNull(index); }
    // An invalid QVariant for a null value or an absent column.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    int changes() const { return mStmt->changes(); }

  private:
    Database* mDb = nullptr;
    Statement* mStmt = nullptr;
    std::unique_ptr<Statement> mOwned;
    bool mAtRow = false;
};

// One physical connection, kept open for the whole run. Callers talk to this interface only;
// the engine behind it is chosen by the installation.
class Database
{
  public:
    // ReadOnly: an existing file as it is, for checking a copy, without changing even its journal mode.
    enum class OpenMode { Existing, Create, ReadOnly };

    // Opens (or creates) the database; throws QrlError when it is missing, damaged or the password is wrong.
    static std::unique_ptr<Database> open(const ConnectionString& cs, OpenMode mode = OpenMode::Existing);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Engine engine() const = 0;

    // Runs one statement; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, invalid when there is no row or the value is null.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a script of several statements without parameters.
    virtual void executeScript(const QString& script) = 0;

    // Nested transactions: the outermost is a transaction, inner ones are savepoints. The depth counts
    // the levels begun and not yet ended; a commit or roll-back ends its level even when the engine has
    // already ended the transaction itself (the file engine does after an I/O error or a full disk), so
    // the count and the engine agree again once every level is ended.
    void begin();
    void commit();
    void rollback();
    // Begins the outermost transaction of a save that takes ticket and transaction numbers. On the
    // file it holds the engine's writer lock from its first statement to its end, so numbers read
    // inside stay the highest until the commit and no other window can store the same ones (other
    // writers wait, up to the busy timeout); the server has no writer's lock, and a save there waits
    // only on the saves of its own series (seriesLockSql). Nested, it is an ordinary savepoint.
    virtual void beginWrite() = 0;
    // Runs the statements in turn as one exchange with the engine: the server gets them together and
    // answers them together (one round trip), the file runs them one by one. Gives each statement's
    // first value of its first row (invalid when none). The first failure is thrown; on the server the
    // statements after it did not run, and a transaction it happened in keeps nothing.
    virtual QVariantList executeBatch(const QList<BatchStatement>& statements);
    // Runs the statements and then commits the outermost level, in the same exchange on the server.
    // Throws the first failure; the level then still needs its roll-back.
    virtual void commitAfter(const QList<BatchStatement>& statements);
    // A statement, of one parameter (the series' name), that makes the writers of one series of
    // numbers wait for each other until their transactions end, so that each reads the highest
    // stored number of its series only once the one before has committed. Empty where the saving
    // transaction's writer lock already keeps every other writer out (the file).
    virtual QString seriesLockSql() const { return {}; }
    // A statement that takes the next value of a sequence the engine keeps outside any transaction:
    // no save waits on another for it, and a value a failed save took stays unused. Empty where the
    // engine keeps none (the file, whose saves take the number after the highest stored).
    virtual QString nextValueSql(const QString& /*sequence*/) const { return {}; }
    // Moves a sequence on so that it gives numbers above `value` only; never moves it back.
    virtual void moveSequencePast(const QString& /*sequence*/, qint64 /*value*/) {}
    // Begins the outermost transaction of reads that must agree with each other (a list and its
    // totals): every statement inside sees the one state of the database its first statement saw.
    // The file's read transaction does that by itself; the server needs repeatable read for it.
    // Nested, it is an ordinary savepoint.
    virtual void beginSnapshot() { begin(); }
    int transactionDepth() const { return mDepth; }
    // Whether the engine ended the transaction on a failure while levels are still open: nothing of it
    // was kept, and every statement until the outermost level ends fails with that first failure
    // (rather than run outside any transaction).
    bool transactionLost() const { return mDepth > 0 && !engineInTransaction(); }
    // Remembers the failure that made the engine end the open transaction.
    void noteFailure(const QrlError& error);
    // Throws the failure that ended the transaction when it is lost.
    void checkNotLost() const;

    // What the engine's own check finds wrong in the stored data (quick: structure only, without
    // comparing every index with its table); empty when all is well. An engine that keeps its data
    // consistent by itself finds nothing.
    virtual QStringList integrityProblems(bool /*quick*/) { return {}; }

    // The database's own tables and views, and the columns of one of them, to check identifiers
    // taken from data before they are quoted into a query.
    virtual QStringList tableNames() = 0;
    virtual QStringList columnNames(const QString& table) = 0;
    virtual bool hasTable(const QString& table) = 0;
    // The indexes made on a table by name, by the schema or an administrator; not those the engine
    // makes by itself for a primary key.
    virtual QStringList indexNames(const QString& table) = 0;
    bool hasColumn(const QString& table, const QString& column);

    Statement& cached(const QString& sql);
    // A statement of its own, outside the cache, for a cursor nested in one over the same text.
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
    // Where the data lives, for messages: the file's path or the server's address.
    const QString& path() const { return mPath; }

  protected:
    Database() = default;
    // Statements go before the connection they were prepared on.
    void clearCache() { mCache.clear(); }
    // Whether the engine itself holds a transaction open; an engine that cannot tell never loses one.
    virtual bool engineInTransaction() const { return true; }
    // Runs one transaction control statement on the engine.
    virtual void control(const QString& sql) = 0;
    // Ends the outermost level's transaction, throwing when the engine kept nothing of it.
    virtual void commitTransaction() { control(QStringLiteral("COMMIT")); }
    // Begins a level: the outermost with the engine's own statement, inner ones as savepoints.
    void beginLevel(const QString& outermost);
    // Ends the innermost level; the outermost also forgets what ended the transaction.
    void endLevel();
    // The error a statement gets in a lost transaction.
    QrlError lostError() const;

    QString mPath;
    int mDepth = 0;
    std::optional<QrlError> mLostBy;

  private:
    std::unordered_map<QString, std::unique_ptr<Statement>> mCache;
};

// Rolls back unless committed: a sale is all or nothing.
class Transaction
{
  public:
    explicit Transaction(Database& db) : mDb(db)
    {
        mDb.begin();
        mLevel = mDb.transactionDepth();
    }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& mDb;
    int mLevel = 0;
    bool mDone = false;
};

// Reads inside one state of the database, left with a roll-back: nothing is written under it.
class ReadSnapshot
{
  public:
    explicit ReadSnapshot(Database& db) : mDb(db)
    {
        mDb.beginSnapshot();
        mLevel = mDb.transactionDepth();
    }
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Database& mDb;
    int mLevel = 0;
};

// Quotes an identifier for SQL. Only for names already checked against the database's own lists.
QString quoteIdentifier(const QString& name);

// Every column of a table or view, quoted, in its order: what `*` stands for in a table of the file.
// A query over a table names its columns so, since `*` on the server also takes the column that keeps
// the table's stored order. Throws QrlError.
QString columnList(Database& db, const QString& table);

// A unique key refused the row, so callers can tell a double sale from other failures.
bool isUniqueKeyError(const QrlError& e);

// The server itself ended the session, with the transaction in hand, before answering its commit:
// nothing of that transaction was kept, even when the commit had been sent.
bool endedWithItsTransaction(const QrlError& e);
