#include "data/PgDatabase.h"

#include "core/QrlError.h"
#include "core/StoredDate.h"
#include "data/DateColumns.h"
#include "data/EngineErrors.h"

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <poll.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString kSource = QStringLiteral("PostgreSQL");

// The first key of the series' locks (the second is the series' own): no other lock of the program
// uses it.
constexpr int kSeriesLocks = 528370592;

int gWaitLimitMs = PgDatabase::kWindowWaitLimitMs;
// Of an action's time, what is kept at its end: for the server to answer a cancel before the
// connection is given up, and for the message after it.
constexpr int kCancelGraceMs = 500;
constexpr int kEndMarginMs = 100;
// A roll-back always gets this long, even when the action's time is spent.
constexpr int kRollbackMs = 500;

// libpq's type numbers of the columns the schema uses.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kText = 25;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kDate = 1082;
constexpr Oid kTimestamp = 1114;
constexpr Oid kNumeric = 1700;

bool isConnectionState(const QByteArray& state)
{
    // Class 08 is the connection's own failure; 57P01–57P03 a server shutting down or starting.
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

QrlError::Kind kindOf(const QByteArray& state)
{
    if (state == "23505") {
        return QrlError::Kind::UniqueKey;
    }
    // A lock not granted within lock_timeout, a deadlock, a serialisation failure, or a statement
    // cancelled when the action's time ran out: try again.
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014") {
        return QrlError::Kind::LockTimeout;
    }
    if (isConnectionState(state)) {
        return QrlError::Kind::ConnectionLost;
    }
    if (state == "XX001" || state == "XX002") {
        return QrlError::Kind::Damaged;
    }
    return QrlError::Kind::Other;
}

// SQLSTATE as a number for the error report: its five characters in base 36, as the server documents them.
qint32 stateNumber(const QByteArray& state)
{
    bool ok = false;
    const qint32 n = state.toInt(&ok, 36);
    return ok ? n : -1;
}

QString descriptionOf(QrlError::Kind kind, const QString& serverText)
{
    switch (kind) {
    case QrlError::Kind::UniqueKey:
        return serverText.isEmpty()
                   ? QStringLiteral("資料已由其他窗口儲存（重複的鍵值）")
                   : QStringLiteral("資料已由其他窗口儲存（重複的鍵值「%1」）").arg(serverText);
    case QrlError::Kind::LockTimeout:
        return QStringLiteral("資料正由其他售票窗口使用中，請稍候再試一次");
    case QrlError::Kind::ConnectionLost:
        return QStringLiteral("與資料庫伺服器的連線中斷，本次作業未儲存；下一個作業會重新連線");
    default:
        // The server's own sentence, without its "ERROR:" and hint lines, as the file's failures read.
        return QStringLiteral("資料庫作業失敗（%1）").arg(serverText);
    }
}

// The clerk's sentence for the server's states that come from its machine or its set-up rather than
// from the program's SQL; empty for the others.
QString operationalText(const QByteArray& state)
{
    if (state == "53100") {
        return engineerrors::diskFullText();
    }
    if (state == "53200") {
        return QStringLiteral("資料庫伺服器記憶體不足，請稍候再試");
    }
    if (state == "53300") {
        return QStringLiteral("資料庫伺服器的連線數已滿，請稍候再試或通知系統管理員");
    }
    if (state.startsWith("58") || state == "XX000") {
        return QStringLiteral("資料庫伺服器無法讀寫它的磁碟，請通知系統管理員檢查伺服器");
    }
    if (state == "42501") {
        return QStringLiteral("資料庫伺服器拒絕這個作業：售票窗口的帳號沒有這個權限");
    }
    if (state == "25006") {
        return QStringLiteral("資料庫伺服器目前只能讀取（連到的是備援伺服器），無法寫入；請通知系統管理員");
    }
    return {};
}

// A commit the server kept without its synchronous standby's confirmation: it stops waiting for the
// standby when the time runs out, with a warning.
QrlError unconfirmedCommit()
{
    return QrlError(stateNumber("01000"),
                    QStringLiteral("資料庫伺服器已收下本次交易，但備援伺服器沒有在 %1 秒內確認保存")
                        .arg(PgDatabase::kWindowWaitLimitMs / 1000),
                    kSource, QrlError::Kind::Unconfirmed);
}

// What the clerk is told when the server did not answer within the action's time.
QString noAnswerText()
{
    return QStringLiteral("資料庫伺服器在 %1 秒內沒有回應，本次作業未完成，請稍候再試一次")
        .arg(PgDatabase::kWindowWaitLimitMs / 1000);
}

class Result
{
  public:
    explicit Result(PGresult* r) : mRes(r) {}
    ~Result() { PQclear(mRes); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return mRes; }
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(mRes);
        return mRes && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY);
    }

  private:
    PGresult* mRes = nullptr;
};

bool isWrite(const QString& sql)
{
    const QString head = sql.trimmed().left(7).toUpper();
    return head.startsWith(QLatin1String("INSERT")) || head.startsWith(QLatin1String("UPDATE")) ||
           head.startsWith(QLatin1String("DELETE"));
}

// The server refuses a prepared statement whose result columns changed type since it was prepared.
bool isStalePlan(const PGresult* res)
{
    return res && PQresultStatus(res) == PGRES_FATAL_ERROR &&
           qstrcmp(PQresultErrorField(res, PG_DIAG_SQLSTATE), "0A000") == 0 &&
           QByteArray(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY))
               .contains("cached plan must not change result type");
}

// One action's time: the statements, reconnection and second run inside it share the wait.
class PgAction
{
  public:
    explicit PgAction(PgDatabase& db) : mDb(db) { mDb.beginAction(); }
    ~PgAction() { mDb.endAction(); }
    PgAction(const PgAction&) = delete;
    PgAction& operator=(const PgAction&) = delete;

  private:
    PgDatabase& mDb;
};

class PgStatement final : public Statement
{
  public:
    PgStatement(PgDatabase& db, const QString& sql);
    ~PgStatement() override;

    void bind(const QVariantList& params) override;
    bool step() override;
    void reset() override;
    int columnCount() const override { return int(mColumns.size()); }
    QString columnName(int index) const override
    {
        return index >= 0 && index < columnCount() ? mColumns[size_t(index)] : QString();
    }
    QVariant value(int index) const override;
    int changes() const override { return mChanges; }

    // Prepares the statement again when it was prepared on an earlier connection.
    void ensurePrepared()
    {
        if (mGeneration != mDb.generation()) {
            prepareOnServer();
        }
    }
    // Sends the bound statement without waiting for its result (in a pipeline); false when libpq
    // could not queue it.
    bool send();
    // A value of a row of a result of this statement, typed as value() types it.
    QVariant valueAt(const PGresult* res, int row, int index) const;

  private:
    void prepareOnServer();
    PGresult* execute();
    // The bound values as libpq takes them.
    void parameters(std::vector<const char*>& values, std::vector<int>& lengths) const;

    PgDatabase& mDb;
    QByteArray mText;
    QByteArray mName;
    int mParamCount = 0;
    int mGeneration = -1;
    bool mWrite = false;
    std::vector<QString> mColumns;
    // Per column: a day (1) or moment (2) kept as text by a server not yet upgraded.
    std::vector<int> mTextDates;
    std::vector<QByteArray> mValues;
    std::vector<bool> mNull;
    std::vector<int> mFormats;
    PGresult* mResult = nullptr;
    int mRow = -1;
    int mChanges = 0;
};

PgStatement::PgStatement(PgDatabase& db, const QString& sql) : Statement(sql), mDb(db)
{
    mText = numberPlaceholders(sql, &mParamCount).toUtf8();
    mWrite = isWrite(sql);
    prepareOnServer();
}

PgStatement::~PgStatement()
{
    PQclear(mResult);
    // A nested cursor's own statement goes when it is done; the cached ones go with the connection.
    if (mGeneration == mDb.generation() && !mName.isEmpty() && !mDb.closing()) {
        PGconn* conn = mDb.rawConnection();
        if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            mDb.tryRun(("DEALLOCATE " + mName).constData());
        }
    }
}

void PgStatement::prepareOnServer()
{
    // A placeholder whose type the server cannot tell from its place (`? IS NULL`) is taken as text,
    // as the file takes any value there.
    std::vector<Oid> types(size_t(mParamCount), 0);
    static const QRegularExpression untyped(QStringLiteral(R"(\$(\d+)\s+IS\s+(NOT\s+)?NULL\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = untyped.globalMatch(QString::fromUtf8(mText)); it.hasNext();) {
        const int n = it.next().captured(1).toInt();
        if (n >= 1 && n <= mParamCount) {
            types[size_t(n - 1)] = kText;
        }
    }
    const PgAction action(mDb);
    for (int attempt = 0;; ++attempt) {
        PGconn* conn = mDb.connection();
        mName = mDb.nextStatementName().toUtf8();
        // Inside a transaction a statement the server refuses to prepare must not end the transaction,
        // as it does not on the file.
        const bool guarded = PQtransactionStatus(conn) == PQTRANS_INTRANS;
        if (guarded) {
            Result sp(mDb.request("SAVEPOINT qrl_prepare"));
            if (!sp.ok()) {
                mDb.fail(sp.get());
            }
        }
        Result prepared(mDb.exchange([&](PGconn* c) {
            return PQsendPrepare(c, mName.constData(), mText.constData(), mParamCount, types.data());
        }));
        if (!prepared.ok()) {
            // Preparing runs nothing: on a connection found lost it is done again on a new one.
            if (!guarded && attempt == 0 && mDb.mayRunAgain(prepared.get())) {
                continue;
            }
            if (guarded) {
                mDb.tryRun("ROLLBACK TO SAVEPOINT qrl_prepare; RELEASE SAVEPOINT qrl_prepare");
            }
            mDb.fail(prepared.get());
        }
        if (guarded) {
            mDb.tryRun("RELEASE SAVEPOINT qrl_prepare");
        }
        Result described(
            mDb.exchange([&](PGconn* c) { return PQsendDescribePrepared(c, mName.constData()); }));
        if (!described.ok()) {
            if (!guarded && attempt == 0 && mDb.mayRunAgain(described.get())) {
                continue;
            }
            mDb.fail(described.get());
        }
        mColumns.clear();
        mTextDates.clear();
        for (int i = 0; i < PQnfields(described.get()); ++i) {
            mColumns.push_back(QString::fromUtf8(PQfname(described.get(), i)));
            const Oid table = PQftable(described.get(), i);
            mTextDates.push_back(PQftype(described.get(), i) == kText && table != InvalidOid
                                     ? mDb.textDateKind(table, PQftablecol(described.get(), i))
                                     : 0);
        }
        mGeneration = mDb.generation();
        return;
    }
}

void PgStatement::bind(const QVariantList& params)
{
    reset();
    if (params.size() != mParamCount) {
        throw QrlError(
            25, QStringLiteral("%1 values given for %2 parameters").arg(params.size()).arg(mParamCount),
            kSource);
    }
    mValues.assign(size_t(mParamCount), QByteArray());
    mNull.assign(size_t(mParamCount), false);
    mFormats.assign(size_t(mParamCount), 0);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        const size_t pos = size_t(i);
        // An invalid day or moment is no date, as on the file.
        const bool noDate = (v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
                            (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid());
        if (!v.isValid() || v.isNull() || noDate) {
            mNull[pos] = true;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            // Yes/no columns store -1 for true, as the legacy files do.
            mValues[pos] = v.toBool() ? "-1" : "0";
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            mValues[pos] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        // The server takes a day or a moment in this form for a date or timestamp parameter, and a
        // text parameter then holds what the file would store.
        case QMetaType::QDate:
            mValues[pos] = StoredDate::dayText(v.toDate()).toUtf8();
            break;
        case QMetaType::QDateTime:
            mValues[pos] = StoredDate::momentText(v.toDateTime()).toUtf8();
            break;
        case QMetaType::QByteArray:
            mValues[pos] = v.toByteArray();
            mFormats[pos] = 1;
            break;
        default:
            mValues[pos] = v.toString().toUtf8();
            break;
        }
    }
}

void PgStatement::parameters(std::vector<const char*>& values, std::vector<int>& lengths) const
{
    values.assign(size_t(mParamCount), nullptr);
    lengths.assign(size_t(mParamCount), 0);
    for (size_t i = 0; i < size_t(mParamCount); ++i) {
        if (!mNull[i]) {
            values[i] = mValues[i].constData();
            lengths[i] = int(mValues[i].size());
        }
    }
}

PGresult* PgStatement::execute()
{
    mDb.connection();
    if (mGeneration != mDb.generation()) {
        prepareOnServer();
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    parameters(values, lengths);
    return mDb.exchange([&](PGconn* c) {
        return PQsendQueryPrepared(c, mName.constData(), mParamCount, values.data(), lengths.data(),
                                   mFormats.data(), 0);
    });
}

bool PgStatement::send()
{
    if (mValues.size() != size_t(mParamCount)) {
        bind({});
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    parameters(values, lengths);
    return PQsendQueryPrepared(mDb.rawConnection(), mName.constData(), mParamCount, values.data(),
                               lengths.data(), mFormats.data(), 0) == 1;
}

bool PgStatement::step()
{
    if (mResult) {
        ++mRow;
        return mRow < PQntuples(mResult);
    }
    if (mValues.size() != size_t(mParamCount)) {
        bind({});
    }
    const PgAction action(mDb);
    for (int attempt = 0;; ++attempt) {
        // Inside a transaction a failed statement must leave the rest of it usable, as on the file:
        // each write gets a savepoint of its own.
        const bool guarded = mWrite && mDb.transactionDepth() > 0;
        if (guarded) {
            Result sp(mDb.request("SAVEPOINT qrl_statement"));
            if (!sp.ok()) {
                mDb.fail(sp.get());
            }
        }
        PGresult* res = execute();
        if (!guarded && mDb.transactionDepth() == 0 && isStalePlan(res)) {
            // The statement was prepared before its tables changed type (an upgrade while the window was
            // open): prepared anew, it reads the tables as they are now.
            PQclear(res);
            mDb.tryRun(("DEALLOCATE " + mName).constData());
            prepareOnServer();
            res = execute();
        }
        const ExecStatusType status = PQresultStatus(res);
        if (!res || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)) {
            Result failed(res);
            // A read that finds the connection lost (a server restarted since the last action) is
            // read again on a new connection; a write outside a transaction may have been done.
            if (!mWrite && attempt == 0 && mDb.mayRunAgain(res)) {
                continue;
            }
            if (guarded && PQstatus(mDb.rawConnection()) == CONNECTION_OK) {
                mDb.tryRun("ROLLBACK TO SAVEPOINT qrl_statement; RELEASE SAVEPOINT qrl_statement");
            }
            mDb.fail(failed.get());
        }
        if (guarded) {
            Result rel(mDb.request("RELEASE SAVEPOINT qrl_statement"));
            if (!rel.ok()) {
                PQclear(res);
                mDb.fail(rel.get());
            }
        }
        mResult = res;
        mChanges = QByteArray(PQcmdTuples(res)).toInt();
        mRow = 0;
        return mRow < PQntuples(mResult);
    }
}

void PgStatement::reset()
{
    PQclear(mResult);
    mResult = nullptr;
    mRow = -1;
}

QVariant PgStatement::value(int index) const
{
    return valueAt(mResult, mRow, index);
}

QVariant PgStatement::valueAt(const PGresult* res, int row, int index) const
{
    if (!res || index < 0 || index >= PQnfields(res) || row < 0 || row >= PQntuples(res) ||
        PQgetisnull(res, row, index)) {
        return {};
    }
    const char* text = PQgetvalue(res, row, index);
    const int length = PQgetlength(res, row, index);
    switch (PQftype(res, index)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return QVariant(qlonglong(QByteArray::fromRawData(text, length).toLongLong()));
    case kBool:
        return QVariant(qlonglong(text[0] == 't' ? -1 : 0));
    case kFloat4:
    case kFloat8:
        return QVariant(QByteArray::fromRawData(text, length).toDouble());
    case kNumeric: {
        // Sums of integer columns come back as numeric: whole numbers stay integers, as on the file.
        const QByteArray n = QByteArray::fromRawData(text, length);
        if (!n.contains('.')) {
            bool ok = false;
            const qlonglong whole = n.toLongLong(&ok);
            if (ok) {
                return QVariant(whole);
            }
        }
        return QVariant(n.toDouble());
    }
    case kDate: {
        // DateStyle ISO: yyyy-mm-dd, as the file stores it.
        const QString t = QString::fromUtf8(text, length);
        const QDate day = StoredDate::dayFromText(t);
        return day.isValid() ? QVariant(day) : QVariant(t);
    }
    case kTimestamp: {
        const QString t = QString::fromUtf8(text, length);
        const QDateTime at = StoredDate::momentFromText(t);
        return at.isValid() ? QVariant(at) : QVariant(t);
    }
    case kBytea: {
        size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(size));
        PQfreemem(raw);
        return QVariant(bytes);
    }
    default: {
        const QString t = QString::fromUtf8(text, length);
        const int date = size_t(index) < mTextDates.size() ? mTextDates[size_t(index)] : 0;
        if (date == 1) {
            const QDate day = StoredDate::dayFromText(t);
            return day.isValid() ? QVariant(day) : QVariant(t);
        }
        if (date == 2) {
            const QDateTime at = StoredDate::momentFromText(t);
            return at.isValid() ? QVariant(at) : QVariant(t);
        }
        return QVariant(t);
    }
    }
}

// Names the server as host, port and database, never with the password.
QString serverName(PGconn* conn)
{
    const QString host = QString::fromUtf8(PQhost(conn));
    const QString port = QString::fromUtf8(PQport(conn));
    const QString db = QString::fromUtf8(PQdb(conn));
    return QStringLiteral("主機 %1，連接埠 %2，資料庫 %3").arg(host, port, db);
}

QString connectFailure(PGconn* conn)
{
    const QString raw = QString::fromUtf8(PQerrorMessage(conn));
    QString reason;
    if (raw.contains(QLatin1String("authentication failed")) ||
        raw.contains(QLatin1String("no password supplied")) || raw.contains(QLatin1String("pg_hba.conf")) ||
        raw.contains(QLatin1String("role \""))) {
        reason = QStringLiteral("伺服器拒絕登入：使用者名稱或密碼不正確");
    } else if (raw.contains(QLatin1String("database \"")) && raw.contains(QLatin1String("does not exist"))) {
        reason = QStringLiteral("伺服器上沒有這個資料庫");
    } else {
        reason = QStringLiteral("無法連線到資料庫伺服器，請確認伺服器已啟動且網路連線正常");
    }
    return QStringLiteral("%1（%2）").arg(reason, serverName(conn));
}

} // namespace

void PgDatabase::setWaitLimit(int milliseconds)
{
    gWaitLimitMs = milliseconds;
}

void PgDatabase::fail(const PGresult* res)
{
    if (!res && mTimedOut) {
        throw QrlError(stateNumber("57014"), noAnswerText(), kSource, QrlError::Kind::LockTimeout);
    }
    QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = QString::fromUtf8(primary ? primary
                                     : res   ? PQresultErrorMessage(res)
                                             : PQerrorMessage(mConn))
                       .trimmed();
    if (PQstatus(mConn) != CONNECTION_OK && state.isEmpty()) {
        state = "08006";
    }
    const QrlError::Kind kind = kindOf(state);
    const auto field = [res](int code) {
        const char* value = res ? PQresultErrorField(res, code) : nullptr;
        return QString::fromUtf8(value ? value : "");
    };
    QString description = operationalText(state);
    if (!description.isEmpty()) {
        // The server's own words stay in the log for the administrator.
        qWarning("PostgreSQL %s: %s", state.constData(), qPrintable(text));
    } else if (state == "P0001") {
        // A rule of the database itself (a trigger that raises), worded as the file words its own.
        description = QStringLiteral("資料庫的規則拒絕寫入（%1）").arg(text);
    } else if (state == "23502") {
        description = engineerrors::missingValueText(field(PG_DIAG_COLUMN_NAME));
    } else if (state == "23505") {
        // The server's sentence is English; the index it names tells which key was repeated.
        description = descriptionOf(kind, field(PG_DIAG_CONSTRAINT_NAME));
    } else if (state.startsWith("23")) {
        description = engineerrors::brokenRuleText(field(PG_DIAG_CONSTRAINT_NAME));
    } else {
        description = descriptionOf(kind, text);
    }
    throw QrlError(stateNumber(state), description, kSource, kind);
}

QDeadlineTimer PgDatabase::deadline() const
{
    if (mWaitLimitMs <= 0) {
        return QDeadlineTimer(QDeadlineTimer::Forever);
    }
    if (mDepth > 0) {
        return mTransactionDeadline;
    }
    if (mActionDepth > 0) {
        return mActionDeadline;
    }
    return QDeadlineTimer(mWaitLimitMs - kCancelGraceMs - kEndMarginMs);
}

void PgDatabase::beginAction()
{
    if (mActionDepth++ == 0 && mWaitLimitMs > 0) {
        mActionDeadline = QDeadlineTimer(mWaitLimitMs - kCancelGraceMs - kEndMarginMs);
    }
}

void PgDatabase::endAction()
{
    --mActionDepth;
}

PGresult* PgDatabase::exchange(const std::function<int(PGconn*)>& send, std::vector<PGresult*>* pipelined)
{
    mTimedOut = false;
    mCancelled = false;
    mWarned = false;
    PGconn* conn = mConn;
    if (!conn || PQstatus(conn) != CONNECTION_OK || !send(conn)) {
        return nullptr;
    }
    QDeadlineTimer until = deadline();
    // Ready to go on (true), or out of time: the server is asked once to cancel, and a server that
    // does not answer that either loses the connection.
    const auto wait = [&](short events) {
        for (;;) {
            pollfd fd{PQsocket(conn), events, 0};
            const qint64 left = until.remainingTime();
            const int ready = ::poll(&fd, 1, left < 0 ? -1 : int(left));
            if (ready > 0 || (ready < 0 && errno != EINTR)) {
                return true;
            }
            if (ready == 0) {
                if (mCancelled) {
                    mTimedOut = true;
                    abandon();
                    return false;
                }
                mCancelled = true;
                if (PGcancel* cancel = PQgetCancel(conn)) {
                    // The request goes on a connection of its own, which a vanished server may leave
                    // hanging: it is not waited for.
                    std::thread([cancel] {
                        char error[256];
                        PQcancel(cancel, error, int(sizeof error));
                        PQfreeCancel(cancel);
                    }).detach();
                }
                until = QDeadlineTimer(kCancelGraceMs);
            }
        }
    };
    for (int flushed = PQflush(conn); flushed == 1; flushed = PQflush(conn)) {
        if (!wait(POLLIN | POLLOUT)) {
            return nullptr;
        }
        if (!PQconsumeInput(conn)) {
            break;
        }
    }
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(conn)) {
            if (!wait(POLLIN)) {
                PQclear(kept);
                return nullptr;
            }
            if (!PQconsumeInput(conn)) {
                break;
            }
        }
        PGresult* res = PQgetResult(conn);
        if (pipelined) {
            // In a pipeline each statement's answer ends with a null, and the whole with its sync.
            if (!res) {
                if (PQstatus(conn) != CONNECTION_OK) {
                    break;
                }
                continue;
            }
            if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) {
                PQclear(res);
                break;
            }
            pipelined->push_back(res);
            continue;
        }
        if (!res) {
            break;
        }
        // Of several answers the first failure tells what went wrong; else the last is the answer.
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(res);
        } else {
            PQclear(kept);
            kept = res;
        }
    }
    if (mCancelled) {
        // The cancel went on its own way and may yet reach the server's process during a later
        // statement: the connection goes with the answer it gave.
        abandon();
    }
    return kept;
}

PGresult* PgDatabase::request(const char* sql)
{
    return exchange([sql](PGconn* c) { return PQsendQuery(c, sql); });
}

bool PgDatabase::tryRun(const char* sql)
{
    Result res(request(sql));
    return res.ok();
}

bool PgDatabase::mayRunAgain(const PGresult* res) const
{
    if (mTimedOut || mCancelled || mDepth > 0 || (mWaitLimitMs > 0 && deadline().remainingTime() < 1000)) {
        return false;
    }
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    return PQstatus(mConn) != CONNECTION_OK || isConnectionState(state);
}

void PgDatabase::abandon()
{
    PQfinish(mConn);
    mConn = nullptr;
    ++mGeneration;
}

void PgDatabase::connect()
{
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (size_t i = 0; i < mKeys.size(); ++i) {
        keys.push_back(mKeys[i].constData());
        values.push_back(mValues[i].constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PQfinish(mConn);
    mConn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!mConn || PQstatus(mConn) != CONNECTION_OK) {
        const QString message = mConn ? connectFailure(mConn) : QStringLiteral("無法連線到資料庫伺服器");
        throw QrlError(stateNumber("08001"), message, kSource, QrlError::Kind::ConnectionLost);
    }
    // The server's notices (a dropped view that was not there) are no one's business at a window; a
    // warning is noted, since a commit whose standby did not confirm it is told by one.
    PQsetNoticeReceiver(
        mConn,
        [](void* self, const PGresult* notice) {
            if (qstrcmp(PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED), "WARNING") == 0) {
                static_cast<PgDatabase*>(self)->mWarned = true;
            }
        },
        this);
}

QString numberPlaceholders(const QString& sql, int* count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    bool lineComment = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (lineComment) {
            lineComment = c != QLatin1Char('\n');
        } else if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            lineComment = true;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    if (count) {
        *count = n;
    }
    return out;
}

std::unique_ptr<PgDatabase> PgDatabase::open(const ConnectionString& cs)
{
    std::unique_ptr<PgDatabase> db(new PgDatabase);
    db->mWaitLimitMs = gWaitLimitMs;
    const auto add = [&db](const char* key, const QByteArray& value) {
        db->mKeys.emplace_back(key);
        db->mValues.push_back(value);
    };
    // Before the installation's parameters, which may set them otherwise: a server that does not
    // answer a connection within two seconds is given up for the next one named; a connection whose
    // server vanished from the network is found dead by the system within seconds, not minutes.
    if (db->mWaitLimitMs > 0) {
        add("connect_timeout", "2");
        add("keepalives", "1");
        add("keepalives_idle", "5");
        add("keepalives_interval", "1");
        add("keepalives_count", "3");
        add("tcp_user_timeout", QByteArray::number(db->mWaitLimitMs - kCancelGraceMs - kEndMarginMs));
    } else {
        add("connect_timeout", "10");
    }
    // dbname expands a whole connection string or URI; the keys after it override what it says.
    add("dbname", cs.server.toUtf8());
    add("application_name", "qrl");
    add("client_encoding", "UTF8");
    if (!cs.password.isEmpty()) {
        add("password", cs.password.toUtf8());
    }
    db->connect();
    db->mPath = serverName(db->mConn);
    db->settle();
    return db;
}

PgDatabase::~PgDatabase()
{
    mClosing = true;
    clearCache();
    PQfinish(mConn);
}

pg_conn* PgDatabase::connection()
{
    if (PQstatus(mConn) != CONNECTION_OK && mDepth == 0) {
        ++mGeneration;
        connect();
        settle();
    }
    return mConn;
}

int PgDatabase::textDateKind(unsigned tableOid, int column)
{
    const auto key = std::make_pair(tableOid, column);
    if (const auto it = mTextDates.find(key); it != mTextDates.end()) {
        return it->second;
    }
    const QByteArray sql =
        "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE a.attrelid = " +
        QByteArray::number(tableOid) + " AND a.attnum = " + QByteArray::number(column);
    Result res(request(sql.constData()));
    // A failed look-up (inside a transaction that already failed) leaves the column as text, unremembered.
    if (!res.ok()) {
        return 0;
    }
    int kind = 0;
    if (PQntuples(res.get()) == 1) {
        for (const DateColumn& c : DateColumns()) {
            if (qstrcmp(PQgetvalue(res.get(), 0, 0), c.table) == 0 &&
                qstrcmp(PQgetvalue(res.get(), 0, 1), c.column) == 0) {
                kind = c.moment ? 2 : 1;
            }
        }
    }
    mTextDates[key] = kind;
    return kind;
}

void PgDatabase::settle()
{
    // Text out as the file gives it. A window's waits on the server end within its action's time:
    // a lock or a statement that would take longer is cancelled by the server itself, unless the
    // installation's parameters (or the server for its role) set another wait; the server looks for a
    // window that went away during a statement, and drops one that vanished from the network, or left
    // a transaction open, so that what it held is free again.
    QString sql = QStringLiteral("SET DateStyle = ISO; SET standard_conforming_strings = on");
    if (mWaitLimitMs > 0) {
        const QString wait = QStringLiteral("%1ms").arg(mWaitLimitMs - kCancelGraceMs - kEndMarginMs);
        for (const char* name : {"lock_timeout", "statement_timeout"}) {
            sql += QStringLiteral("; SELECT set_config('%1', '%2', false) WHERE current_setting('%1') = '0'")
                       .arg(QLatin1String(name), wait);
        }
        sql += QStringLiteral("; SELECT set_config('idle_in_transaction_session_timeout', '30s', false) "
                              "WHERE current_setting('idle_in_transaction_session_timeout') = '0'"
                              "; SET client_connection_check_interval = '1s'"
                              "; SET tcp_keepalives_idle = 10; SET tcp_keepalives_interval = 2"
                              "; SET tcp_keepalives_count = 3");
    }
    run(sql);
}

void PgDatabase::run(const QString& sql)
{
    connection();
    Result res(request(sql.toUtf8().constData()));
    if (!res.ok()) {
        fail(res.get());
    }
}

void PgDatabase::control(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const bool outermostBegin = mDepth == 0 && text.startsWith("BEGIN");
    if (outermostBegin && mWaitLimitMs > 0) {
        // Every wait of the transaction, for its locks, statements and commit, comes out of one time.
        mTransactionDeadline = QDeadlineTimer(mWaitLimitMs - kCancelGraceMs - kEndMarginMs);
    }
    if (text.startsWith("ROLLBACK") && mWaitLimitMs > 0 &&
        mTransactionDeadline.remainingTime() < kRollbackMs) {
        mTransactionDeadline = QDeadlineTimer(kRollbackMs);
    }
    for (int attempt = 0;; ++attempt) {
        connection();
        Result res(request(text.constData()));
        if (res.ok()) {
            return;
        }
        // Nothing was begun on a connection found lost: the transaction begins on a new one.
        if (outermostBegin && attempt == 0 && mayRunAgain(res.get())) {
            continue;
        }
        fail(res.get());
    }
}

std::unique_ptr<Statement> PgDatabase::prepare(const QString& sql)
{
    return std::make_unique<PgStatement>(*this, sql);
}

void PgDatabase::executeScript(const QString& script)
{
    run(script);
}

bool PgDatabase::engineInTransaction() const
{
    return PQstatus(mConn) == CONNECTION_OK && PQtransactionStatus(mConn) != PQTRANS_IDLE;
}

void PgDatabase::commitTransaction()
{
    connection();
    Result res(request("COMMIT"));
    if (!res.ok()) {
        fail(res.get());
    }
    if (qstrcmp(PQcmdStatus(res.get()), "COMMIT") != 0) {
        throw QrlError(stateNumber("25P02"), QStringLiteral("交易中有作業失敗，這次的變更都沒有儲存"),
                       kSource);
    }
    if (mWarned) {
        throw unconfirmedCommit();
    }
}

void PgDatabase::beginSnapshot()
{
    beginLevel(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
}

void PgDatabase::beginWrite()
{
    // No lock here: a save waits only on the saves of its own series of numbers, and only from the
    // moment it takes them (seriesLockSql).
    begin();
}

QString PgDatabase::seriesLockSql() const
{
    // One lock per series, taken for the transaction: two series whose names hash alike only wait
    // on each other, they never share a number.
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(?))").arg(kSeriesLocks);
}

QString PgDatabase::nextValueSql(const QString& sequence) const
{
    return QStringLiteral("SELECT nextval('%1')")
        .arg(quoteIdentifier(sequence).replace(QLatin1Char('\''), QStringLiteral("''")));
}

void PgDatabase::moveSequencePast(const QString& sequence, qint64 value)
{
    // Only forward: a sequence already past the value (another window moved it, or handed numbers
    // above it meanwhile) is left as it is.
    const QString name = quoteIdentifier(sequence);
    scalar(QStringLiteral("SELECT setval('%1', ?) FROM %2 WHERE "
                          "(CASE WHEN is_called THEN last_value ELSE last_value - 1 END) < ?")
               .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")), name),
           {value, value});
}

QVariantList PgDatabase::executeBatch(const QList<BatchStatement>& statements)
{
    return pipeline(statements, false);
}

void PgDatabase::commitAfter(const QList<BatchStatement>& statements)
{
    if (mDepth != 1 || transactionLost()) {
        Database::commitAfter(statements);
        return;
    }
    pipeline(statements, true);
    endLevel();
}

QVariantList PgDatabase::pipeline(const QList<BatchStatement>& statements, bool thenCommit)
{
    checkNotLost();
    const PgAction action(*this);
    connection();
    // Prepared (and bound) before the pipeline begins: preparing waits for the server's answer.
    std::vector<std::unique_ptr<Statement>> owned;
    std::vector<PgStatement*> queued;
    for (const BatchStatement& b : statements) {
        Statement* st = &cached(b.sql);
        if (st->inUse() || std::find(queued.begin(), queued.end(), st) != queued.end()) {
            owned.push_back(prepare(b.sql));
            st = owned.back().get();
        }
        auto* pg = static_cast<PgStatement*>(st);
        pg->ensurePrepared();
        pg->bind(b.params);
        queued.push_back(pg);
    }
    PGconn* conn = connection();
    if (PQenterPipelineMode(conn) != 1) {
        fail(nullptr);
    }
    struct Answers
    {
        std::vector<PGresult*> all;
        ~Answers()
        {
            for (PGresult* res : all) {
                PQclear(res);
            }
        }
    } answers;
    exchange(
        [&](PGconn* c) {
            for (PgStatement* st : queued) {
                if (!st->send()) {
                    return 0;
                }
            }
            if (thenCommit && PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
                return 0;
            }
            return PQpipelineSync(c);
        },
        &answers.all);
    // Every answer was read up to the pipeline's end, whatever failed, so the connection is ready for
    // the next statement; one that ran out of time was given up.
    if (mConn && PQexitPipelineMode(mConn) != 1) {
        // Answers still owed (the statements could not all be sent): the connection cannot be trusted
        // with the next statement.
        abandon();
    }
    const std::vector<PGresult*>& kept = answers.all;
    const PGresult* failed = nullptr;
    bool committed = !thenCommit;
    QVariantList values;
    for (size_t i = 0; i < kept.size(); ++i) {
        PGresult* res = kept[i];
        const ExecStatusType status = PQresultStatus(res);
        const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        if (!ok && !failed && status != PGRES_PIPELINE_ABORTED) {
            failed = res;
        }
        if (i < queued.size()) {
            values << (ok && PQntuples(res) > 0 ? queued[i]->valueAt(res, 0, 0) : QVariant());
        } else if (ok) {
            committed = qstrcmp(PQcmdStatus(res), "COMMIT") == 0;
        }
    }
    // A commit the server answered is kept, whatever came after it (the session ended just then).
    if ((failed || kept.size() < queued.size() + (thenCommit ? 1 : 0)) && !(thenCommit && committed)) {
        try {
            fail(failed);
        } catch (const QrlError& e) {
            noteFailure(e);
            throw;
        }
    }
    if (!committed) {
        throw QrlError(stateNumber("25P02"), QStringLiteral("交易中有作業失敗，這次的變更都沒有儲存"),
                       kSource);
    }
    if (thenCommit && mWarned) {
        throw unconfirmedCommit();
    }
    return values;
}

QStringList PgDatabase::tableNames()
{
    QStringList names;
    Query q(*this,
            QStringLiteral(R"(SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p') ORDER BY c.relname COLLATE "C")"));
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

// The column that keeps a table's stored order (schema/server/row-order.sql) stands for the file's
// rowid, which no column list shows either.
QStringList PgDatabase::columnNames(const QString& table)
{
    QStringList names;
    Query q(*this, QStringLiteral(R"(SELECT a.attname FROM pg_attribute a
JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = current_schema() AND lower(c.relname) = lower(?) AND a.attnum > 0 AND NOT a.attisdropped
  AND a.attname <> 'rowid'
ORDER BY a.attnum)"),
            {table});
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

bool PgDatabase::hasTable(const QString& table)
{
    return scalar(QStringLiteral(R"(SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p') AND lower(c.relname) = lower(?))"),
                  {table})
        .isValid();
}

QStringList PgDatabase::indexNames(const QString& table)
{
    QStringList names;
    // The indexes that stand for a key constraint are the server's own.
    Query q(*this, QStringLiteral(R"(SELECT i.relname FROM pg_index x
JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = current_schema() AND lower(c.relname) = lower(?)
  AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = x.indexrelid)
ORDER BY i.relname COLLATE "C")"),
            {table});
    while (q.next()) {
        names << q.value(0).toString();
    }
    return names;
}

QString serverParametersAs(const QString& serverParameters, const QString& user)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(serverParameters.toUtf8().constData(), &error);
    PQfreemem(error);
    QStringList pairs;
    const auto quoted = [](QString value) {
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "user") != 0 && o->val && *o->val) {
            const QString value = QString::fromUtf8(o->val);
            static const QRegularExpression plain(QStringLiteral(R"(^[^\s'\\]+$)"));
            pairs << QString::fromUtf8(o->keyword) + QLatin1Char('=') +
                         (plain.match(value).hasMatch() ? value : quoted(value));
        }
    }
    PQconninfoFree(options);
    pairs << QStringLiteral("user=") + user;
    return pairs.join(QLatin1Char(' '));
}

bool endedWithItsTransaction(const QrlError& e)
{
    // The server ends a session (an administrator's command, its own shutdown or restart) by telling so
    // and dropping the transaction in hand; a commit it finished is answered before that.
    return e.kind() == QrlError::Kind::ConnectionLost && e.source() == kSource &&
           (e.number() == stateNumber("57P01") || e.number() == stateNumber("57P02") ||
            e.number() == stateNumber("57P03"));
}

bool serverParametersHoldPassword(const QString& serverParameters)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(serverParameters.toUtf8().constData(), &error);
    PQfreemem(error);
    bool found = false;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) {
            found = true;
        }
    }
    PQconninfoFree(options);
    return found;
}
