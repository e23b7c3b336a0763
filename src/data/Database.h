#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <unordered_map>

class QrlError;

// Where the database lives and the installation's password. Never logged, shown or stored by the program.
struct ConnectionString
{
    QString databasePath;
    QString password;
};

class Database;

// A prepared statement owned by its database's cache. Each engine prepares, binds and steps it its own way.
class Statement
{
public:
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    virtual void bind(const QVariantList& params) = 0;
    // Steps to the next row; false at the end.
    virtual bool step() = 0;
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int index) const = 0;
    int columnIndex(const QString& name) const;
    // Typed alike on every engine: integers as qlonglong, text as QString, an invalid QVariant for null.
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
    // An invalid QVariant for a null value or an absent column.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    int changes() const { return mStmt->changes(); }

private:
    Statement* mStmt = nullptr;
    std::unique_ptr<Statement> mOwned;
    bool mAtRow = false;
};

// One physical connection, kept open for the whole run. Callers talk to this interface only;
// the engine behind it is chosen by the installation.
class Database
{
public:
    enum class OpenMode { Existing, Create };

    // Opens (or creates) the database; throws QrlError when it is missing, damaged or the password is wrong.
    static std::unique_ptr<Database> open(const ConnectionString& cs, OpenMode mode = OpenMode::Existing);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, invalid when there is no row or the value is null.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a script of several statements without parameters.
    virtual void executeScript(const QString& script) = 0;

    // Nested transactions: the outermost is a transaction, inner ones are savepoints.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    int transactionDepth() const { return mDepth; }

    virtual qint64 lastInsertRowId() = 0;

    // The database's own tables and views, and the columns of one of them, to check identifiers
    // taken from data before they are quoted into a query.
    virtual QStringList tableNames() = 0;
    virtual QStringList columnNames(const QString& table) = 0;
    virtual bool hasTable(const QString& table) = 0;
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

    QString mPath;
    int mDepth = 0;

private:
    std::unordered_map<QString, std::unique_ptr<Statement>> mCache;
};

// Rolls back unless committed: a sale is all or nothing.
class Transaction
{
public:
    explicit Transaction(Database& db) : mDb(db) { mDb.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& mDb;
    bool mDone = false;
};

// Quotes an identifier for SQL. Only for names already checked against the database's own lists.
QString quoteIdentifier(const QString& name);

// A unique key refused the row, so callers can tell a double sale from other failures.
bool isUniqueKeyError(const QrlError& e);
