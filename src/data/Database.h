#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Where the database lives and the installation's password. Never logged, shown or stored by the program.
struct ConnectionString
{
    QString databasePath;
    QString password;
};

class Database;

// A prepared statement owned by its database's cache.
class Statement
{
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const QVariantList& params);
    // Steps to the next row; false at the end.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString& name) const;
    QVariant value(int index) const;

    const QString& sql() const { return mSql; }
    bool inUse() const { return mInUse; }
    void setInUse(bool inUse) { mInUse = inUse; }

private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mStmt = nullptr;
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

private:
    Statement* mStmt = nullptr;
    std::unique_ptr<Statement> mOwned;
    bool mAtRow = false;
};

// One physical keyed connection to the encrypted database file, kept open for the whole run.
class Database
{
public:
    enum class OpenMode { Existing, Create };

    // Opens (or creates) the file with the password; throws QrlError when the file is missing,
    // damaged or the password is wrong.
    static std::unique_ptr<Database> open(const ConnectionString& cs, OpenMode mode = OpenMode::Existing);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, invalid when there is no row or the value is null.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a script of several statements without parameters.
    void executeScript(const QString& script);

    // Nested transactions: the outermost is a transaction, inner ones are savepoints.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return mDepth; }

    qint64 lastInsertRowId() const;

    // The database's own tables and views, and the columns of one of them, to check identifiers
    // taken from data before they are quoted into a query.
    QStringList tableNames();
    QStringList columnNames(const QString& table);
    bool hasTable(const QString& table);
    bool hasColumn(const QString& table, const QString& column);

    Statement& cached(const QString& sql);
    const QString& path() const { return mPath; }
    sqlite3* handle() const { return mDb; }

private:
    Database() = default;

    sqlite3* mDb = nullptr;
    QString mPath;
    int mDepth = 0;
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

// SQLite's error number for a refused unique key, so callers can tell a double sale from other failures.
bool isConstraintError(int number);
