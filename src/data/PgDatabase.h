#pragma once

#include "data/Database.h"

#include <QDeadlineTimer>

#include <functional>
#include <map>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

// A PostgreSQL server shared by several windows, through libpq.
class PgDatabase final : public Database
{
  public:
    // Connects with the installation's parameters; the password travels only in memory.
    static std::unique_ptr<PgDatabase> open(const ConnectionString& cs);
    ~PgDatabase() override;

    // How long a window's action may wait on the server in all (connecting, locks, statements, a
    // server that stopped answering) before it is told to try again; 0 for no bound, as the admin
    // tool's long commands need. Taken by connections opened afterwards.
    static constexpr int kWindowWaitLimitMs = 5000;
    static void setWaitLimit(int milliseconds);

    Engine engine() const override { return Engine::Server; }
    void executeScript(const QString& script) override;
    void beginWrite() override;
    QVariantList executeBatch(const QList<BatchStatement>& statements) override;
    void commitAfter(const QList<BatchStatement>& statements) override;
    QString seriesLockSql() const override;
    QString nextValueSql(const QString& sequence) const override;
    void moveSequencePast(const QString& sequence, qint64 value) override;
    void beginSnapshot() override;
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

    // Sends one request and waits for its answer no longer than the action allows: past that the
    // server is asked to cancel it, and a server that does not answer even that loses the connection.
    // Returns the answer (the first failure of several), or null when nothing came; never throws.
    // In a pipeline (`pipelined` given) every statement's answer is kept there, in order, up to the
    // pipeline's sync, and null is returned.
    pg_result* exchange(const std::function<int(pg_conn*)>& send,
                        std::vector<pg_result*>* pipelined = nullptr);
    pg_result* request(const char* sql);
    // Runs a statement that may fail without harm (a clean-up); false when it did not succeed.
    bool tryRun(const char* sql);
    // Whether the last exchange ran out of time (and was cancelled or cut off).
    bool timedOut() const { return mTimedOut; }
    // Turns a failed answer into the one error type. A lost connection and a wait past the limit are
    // told in words the clerk understands.
    [[noreturn]] void fail(const pg_result* res);
    // A read outside any transaction that finds the connection lost connects again and runs once more,
    // within the same action's time.
    bool mayRunAgain(const pg_result* res) const;
    void beginAction();
    void endAction();
    // Whether a text column (by its table's and its own number) is one of the program's dates on a
    // server made before dates were typed: 0 not, 1 a day, 2 a moment. Asked once per column.
    int textDateKind(unsigned tableOid, int column);

  protected:
    bool engineInTransaction() const override;
    void control(const QString& sql) override;
    // A transaction that failed on the way answers COMMIT by rolling back: that is a failure too.
    void commitTransaction() override;

  private:
    PgDatabase() = default;
    void run(const QString& sql);
    // Sends the statements (and a COMMIT) in one pipeline and reads their answers.
    QVariantList pipeline(const QList<BatchStatement>& statements, bool thenCommit);
    // The session's settings, at every connection.
    void settle();
    // Connects with the installation's parameters, to whichever of its servers takes writes.
    void connect();
    // Drops a connection whose server did not answer in time; the next action connects again.
    void abandon();
    QDeadlineTimer deadline() const;

    pg_conn* mConn = nullptr;
    // The connection's parameters, kept in memory for reconnecting; the password is among them.
    std::vector<QByteArray> mKeys;
    std::vector<QByteArray> mValues;
    int mWaitLimitMs = 0;
    QDeadlineTimer mTransactionDeadline;
    QDeadlineTimer mActionDeadline;
    int mActionDepth = 0;
    bool mTimedOut = false;
    bool mCancelled = false;
    bool mWarned = false;
    std::map<std::pair<unsigned, int>, int> mTextDates;
    int mGeneration = 0;
    int mStatementCount = 0;
    bool mClosing = false;
};

// `?` placeholders as `$1…`, outside quoted text and names; exposed for the tests.
QString numberPlaceholders(const QString& sql, int* count = nullptr);

// The same connection parameters with another user, as keyword=value pairs.
QString serverParametersAs(const QString& serverParameters, const QString& user);

// Whether connection parameters carry a password themselves, which must never be on a command line.
bool serverParametersHoldPassword(const QString& serverParameters);
