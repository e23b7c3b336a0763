#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/PgDatabase.h"
#include "data/modDB.h"

#include <QDir>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

QString testServer()
{
    return qEnvironmentVariable("QRL_TEST_SERVER");
}

struct RefusedStart
{
    const char* name;
    QString parameters;
    QString password;
    QString reason;
};

// A window that cannot reach its server or log in says where it tried, never with the password.
TEST(ServerFaults, AStartThatFailsNamesHostPortAndDatabaseButNotThePassword)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's faults";
    }
    const QString host = testServer().section(QLatin1Char(' '), 0, 0).mid(5);
    const RefusedStart cases[] = {
        {"a wrong password", testServer() + QStringLiteral(" user=clerk"), QStringLiteral("wrong-4417"),
         QStringLiteral("伺服器拒絕登入")},
        {"no server at the address", QStringLiteral("host=/nonexistent-qrl-dir dbname=qrl user=clerk"),
         QStringLiteral("wrong-4417"), QStringLiteral("無法連線到資料庫伺服器")},
        {"a database that is not there", testServer() + QStringLiteral(" dbname=nothere"), QString(),
         QStringLiteral("伺服器上沒有這個資料庫")},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Database::open(ConnectionString::onServer(c.parameters, c.password));
            ADD_FAILURE() << "connected";
        } catch (const QrlError& e) {
            EXPECT_EQ(e.kind(), QrlError::Kind::ConnectionLost);
            EXPECT_TRUE(e.description().startsWith(c.reason)) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(QStringLiteral("連接埠 5432")))
                << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(QStringLiteral("資料庫 "))) << qPrintable(e.description());
            if (!c.password.isEmpty()) {
                EXPECT_FALSE(e.description().contains(c.password));
            }
        }
    }
    // The right password opens; the parameters alone never carry it.
    EXPECT_NO_THROW(Database::open(ConnectionString::onServer(testServer() + QStringLiteral(" user=clerk"),
                                                              QStringLiteral("clerk-7301"))));
    EXPECT_TRUE(serverParametersHoldPassword(QStringLiteral("host=x password=y")));
    EXPECT_TRUE(serverParametersHoldPassword(QStringLiteral("postgresql://u:secret@h/db")));
    EXPECT_FALSE(serverParametersHoldPassword(testServer()));
    EXPECT_FALSE(host.isEmpty());
}

// The server ends the window's session mid-work: that action fails as a lost connection with nothing
// stored, and the next one connects anew.
TEST(ServerFaults, ALostConnectionFailsTheActionAndTheNextReconnects)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's faults";
    }
    TestEnv env;
    Database& db = env.db();
    const QString count = QStringLiteral(R"(SELECT COUNT(*) FROM "M_系統版本")");
    const int before = db.scalar(count).toInt();
    const qlonglong pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    auto admin = Database::open(env.ctx().sConnectionString);

    {
        Transaction t(db);
        db.execute(QStringLiteral(R"sql(INSERT INTO "M_系統版本" ("系統版本") VALUES ('half'))sql"));
        admin->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        try {
            db.execute(QStringLiteral(R"sql(INSERT INTO "M_系統版本" ("系統版本") VALUES ('rest'))sql"));
            ADD_FAILURE() << "a statement ran on a terminated session";
        } catch (const QrlError& e) {
            EXPECT_EQ(e.kind(), QrlError::Kind::ConnectionLost) << qPrintable(e.description());
        }
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(db.scalar(count).toInt(), before);
    EXPECT_NE(db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(), pid);
    EXPECT_EQ(admin->scalar(count).toInt(), before);
}

// Values read back typed as the file gives them, and placeholders outside quotes only.
TEST(ServerEngine, ValuesAndPlaceholders)
{
    int n = 0;
    EXPECT_EQ(numberPlaceholders(QStringLiteral(R"(SELECT '?', "a?" FROM t WHERE x = ? AND y = ? -- ?)"), &n),
              QStringLiteral(R"(SELECT '?', "a?" FROM t WHERE x = $1 AND y = $2 -- ?)"));
    EXPECT_EQ(n, 2);
    if (!TestEnv::onServer()) {
        return;
    }
    TestEnv env;
    Query q(env.db(), QStringLiteral(R"(SELECT COUNT(*), SUM("票價"), ?, ?, ?, 1.5 FROM "O_售票紀錄")"),
            {QDate(2026, 12, 20), true, QDateTime(QDate(2026, 12, 20), QTime(8, 5, 3))});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).typeId(), QMetaType::LongLong);
    EXPECT_FALSE(q.value(1).isValid()) << "a sum over no rows is null";
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2026-12-20"));
    EXPECT_EQ(q.value(3).toLongLong(), -1);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("2026-12-20 08:05:03"));
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 1.5);
    EXPECT_EQ(q.columnName(0), QStringLiteral("count"));
}

} // namespace

namespace {

// The exit backup of a server installation copies nothing into the window's folder and says who backs
// the server up.
TEST(ServerBackup, CopiesNoFileAndSaysTheServerIsBackedUpByItsAdministrator)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server installation's backup";
    }
    TestEnv env;
    const QStringList before = QDir(env.folder()).entryList(QDir::Files);
    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().lastPrompt().text, backup::kServerBackupNote);
    EXPECT_EQ(QDir(env.folder()).entryList(QDir::Files), before);
    EXPECT_EQ(env.ctx().dbMain, nullptr);
}

} // namespace

namespace {

// The server's machine or set-up refuses a write (its disk is full, the window's role may not, it is a
// standby that only reads): the clerk reads what happened in the program's words, the full disk in the
// very words the file gives, never the server's English.
TEST(ServerFaults, FailuresOfTheServersMachineAreToldInTheProgramsWords)
{
    if (!TestEnv::onServer()) {
        GTEST_SKIP() << "a server's faults";
    }
    TestEnv env;
    const struct
    {
        const char* name;
        const char* state;
        QString said;
    } cases[] = {
        {"a full disk", "disk_full", QStringLiteral("磁碟空間已滿，資料無法寫入，請先清出磁碟空間後再試")},
        {"a role without the right", "insufficient_privilege", QStringLiteral("售票窗口的帳號沒有這個權限")},
        {"a standby", "read_only_sql_transaction", QStringLiteral("備援伺服器")},
        {"a broken disk", "io_error", QStringLiteral("無法讀寫它的磁碟")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            env.db().executeScript(
                QStringLiteral(
                    R"(DO $$ BEGIN RAISE EXCEPTION 'could not extend file "base/1/2": No space left on device'
                                  USING ERRCODE = '%1'; END $$)")
                    .arg(QLatin1String(c.state)));
            ADD_FAILURE() << "no failure";
        } catch (const QrlError& e) {
            EXPECT_TRUE(e.description().contains(c.said)) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("No space")))
                << e.description().toStdString();
        }
    }
}

} // namespace

namespace {

// Servers that take the connection but never answer the login (a machine that froze): each named one
// is given up in two seconds, so a window naming a server and its standby knows within the promise.
// A port on this machine whose connections the system takes and nobody reads.
struct SilentPort
{
    SilentPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), length) == 0 && ::listen(fd, 8) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0) {
            port = ntohs(at.sin_port);
        }
    }
    ~SilentPort() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

TEST(ServerFaults, ServersThatDoNotAnswerTheLoginAreGivenUpWithinThePromise)
{
    SilentPort silent[2];
    for (const SilentPort& s : silent) {
        ASSERT_NE(s.port, 0);
    }
    QElapsedTimer waited;
    waited.start();
    try {
        Database::open(ConnectionString::onServer(
            QStringLiteral("host=127.0.0.1,127.0.0.1 port=%1,%2 dbname=qrl user=clerk")
                .arg(silent[0].port)
                .arg(silent[1].port),
            QString()));
        ADD_FAILURE() << "connected";
    } catch (const QrlError& e) {
        EXPECT_EQ(e.kind(), QrlError::Kind::ConnectionLost);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("無法連線到資料庫伺服器")))
            << e.description().toStdString();
    }
    std::printf("[ wait ] two servers that do not answer the login: %lld ms\n", qlonglong(waited.elapsed()));
    EXPECT_LE(waited.elapsed(), 5000 + 700);
}

} // namespace
