#pragma once

#include "data/Database.h"

#include <map>
#include <utility>

struct pg_conn;

// A PostgreSQL server shared by several windows, through libpq.
class PgDatabase final : public Database
{
public:
    // Connects with the installation's parameters; the password travels only in memory.
    static std::unique_ptr<PgDatabase> open(const ConnectionString& cs);
    ~PgDatabase() override;

    Engine engine() const override { return Engine::Server; }
    void executeScript(const QString& script) override;
    void beginWrite() override;
    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    bool hasTable(const QString& table) override;
    QStringList indexNames(const QString& table) override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;

    // The open connection, made anew when the server went away between two actions.
    pg_conn* connection();
    pg_conn* rawConnection() const { return mConn; }
    bool closing() const { return mClosing; }
    // Counts reconnections, so statements prepared on an earlier connection are prepared again.
    int generation() const { return mGeneration; }
    QString nextStatementName() { return QStringLiteral("qrl_%1").arg(++mStatementCount); }
    // Whether a text column (by its table's and its own number) is one of the program's dates on a
    // server made before dates were typed: 0 not, 1 a day, 2 a moment. Asked once per column.
    int textDateKind(unsigned tableOid, int column);

  protected:
    bool engineInTransaction() const override;
    void control(const QString& sql) override { run(sql); }
    // A transaction that failed on the way answers COMMIT by rolling back: that is a failure too.
    void commitTransaction() override;

private:
    PgDatabase() = default;
    void run(const QString& sql);
    // The session's settings, at every connection.
    void settle();

    pg_conn* mConn = nullptr;
    std::map<std::pair<unsigned, int>, int> mTextDates;
    int mGeneration = 0;
    int mStatementCount = 0;
    bool mClosing = false;
};

// `?` placeholders as `$1…`, outside quoted text and names; exposed for the tests.
QString numberPlaceholders(const QString& sql, int* count = nullptr);

// Whether connection parameters carry a password themselves, which must never be on a command line.
bool serverParametersHoldPassword(const QString& serverParameters);
