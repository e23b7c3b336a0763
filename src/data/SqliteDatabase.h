#pragma once

#include "data/Database.h"

struct sqlite3;

// The encrypted database file (SQLCipher), the embedded engine of a single window.
class SqliteDatabase final : public Database
{
public:
    static std::unique_ptr<SqliteDatabase> open(const ConnectionString& cs, OpenMode mode);
    ~SqliteDatabase() override;

    Engine engine() const override { return Engine::File; }
    void executeScript(const QString& script) override;
    void beginWrite() override;
    QStringList integrityProblems(bool quick) override;
    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    bool hasTable(const QString& table) override;
    QStringList indexNames(const QString& table) override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;

    // For the online backup, which only the file has.
    sqlite3* handle() const { return mDb; }

protected:
    bool engineInTransaction() const override;
    // Also runs scripts; a failure is noted as what may have ended the transaction.
    void control(const QString& sql) override;

private:
    SqliteDatabase() = default;

    sqlite3* mDb = nullptr;
};
