#include "FaultyFiles.h"
#include "TestEnv.h"
#include "core/QrlError.h"
#include "data/modConn.h"
#include "data/modDB.h"

#include <sqlcipher/sqlite3.h>

#include <gtest/gtest.h>

namespace {

const QString kInsert = QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES (?, 'y'))");
const QString kCount = QStringLiteral(R"(SELECT COUNT(*) FROM "M_系統版本")");

struct FaultCase
{
    const char* name;
    faultyfiles::Fault fault;
    int primaryCode;
};

const FaultCase kFaults[] = {
    {"unwritable file", faultyfiles::Fault::WriteError, SQLITE_IOERR},
    {"full disk", faultyfiles::Fault::DiskFull, SQLITE_FULL},
};

class FailedWrite : public ::testing::Test
{
protected:
    ~FailedWrite() override { faultyfiles::heal(); }
    TestEnv env;
};

// The commit is where a small transaction first writes; its own error is what the caller gets, and
// afterwards the connection takes new transactions as if nothing had happened.
TEST_F(FailedWrite, ACommitThatFailsEndsTheTransactionWithItsOwnError)
{
    Database& db = env.db();
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        const int before = db.scalar(kCount).toInt();
        db.begin();
        db.begin();
        db.execute(kInsert, {QStringLiteral("lost")});
        db.commit();
        faultyfiles::arm(env.folder(), c.fault);
        try {
            db.commit();
            ADD_FAILURE() << "the commit went through";
        } catch (const QrlError& e) {
            EXPECT_EQ(e.number() & 0xff, c.primaryCode) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("savepoint")));
        }
        EXPECT_NO_THROW(db.rollback()) << "a roll-back after the engine ended the transaction is harmless";
        EXPECT_EQ(db.transactionDepth(), 0);
        faultyfiles::heal();

        db.begin();
        db.execute(kInsert, {QStringLiteral("kept")});
        db.commit();
        EXPECT_EQ(db.scalar(kCount).toInt(), before + 1);
        EXPECT_FALSE(db.scalar(QStringLiteral(R"(SELECT 1 FROM "M_系統版本" WHERE "系統版本" = 'lost')")).isValid());
    }
}

// A failure in the middle that the engine answers by rolling everything back: nothing may then run
// outside the transaction as if it were still open; every level ends cleanly.
TEST_F(FailedWrite, StatementsAfterALostTransactionFailWithTheFirstError)
{
    Database& db = env.db();
    db.execute(QStringLiteral("PRAGMA cache_size=8"));
    db.begin();
    db.execute(kInsert, {QStringLiteral("first")});
    db.begin();
    faultyfiles::arm(env.folder(), faultyfiles::Fault::WriteError);
    // More pages than the cache holds: the engine must write in the middle of the transaction.
    int firstNumber = 0;
    try {
        db.execute(kInsert, {QString(200000, QLatin1Char('x'))});
        ADD_FAILURE() << "the large row went in";
    } catch (const QrlError& e) {
        firstNumber = e.number();
    }
    faultyfiles::heal();
    ASSERT_TRUE(db.transactionLost());
    try {
        db.execute(kInsert, {QStringLiteral("after")});
        ADD_FAILURE() << "a statement ran outside the lost transaction";
    } catch (const QrlError& e) {
        EXPECT_EQ(e.number(), firstNumber);
    }
    EXPECT_NO_THROW(db.rollback());
    EXPECT_THROW(db.commit(), QrlError) << "the outer level cannot commit what is gone";
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(db.scalar(kCount).toInt(), 1) << "neither row is stored";
    db.execute(kInsert, {QStringLiteral("next")});
    EXPECT_EQ(db.scalar(kCount).toInt(), 2);
}

// The shared connection: its level, the savepoints and the file agree again; the next look-up and
// the next transaction work without any report.
TEST_F(FailedWrite, TheSharedConnectionRecovers)
{
    AppContext& ctx = env.ctx();
    modConn::OpenConnection(ctx);
    modConn::BeginTrans(ctx);
    ctx.shared.cnnMain->execute(kInsert, {QStringLiteral("lost")});
    faultyfiles::arm(env.folder(), faultyfiles::Fault::WriteError);
    EXPECT_THROW(modConn::CommitTrans(ctx), QrlError);
    EXPECT_NO_THROW(modConn::RollbackTrans(ctx));
    EXPECT_NO_THROW(modConn::CloseConnection(ctx));
    EXPECT_EQ(ctx.shared.intTransLevel, 0);
    faultyfiles::heal();

    EXPECT_EQ(modDB::GetStatementValue(ctx, kCount), QStringLiteral("1"));
    modConn::OpenConnection(ctx);
    modConn::BeginTrans(ctx);
    ctx.shared.cnnMain->execute(kInsert, {QStringLiteral("kept")});
    modConn::CommitTrans(ctx);
    modConn::CloseConnection(ctx);
    EXPECT_EQ(modDB::GetStatementValue(ctx, kCount), QStringLiteral("2"));
    EXPECT_EQ(env.db().transactionDepth(), 0);
    EXPECT_TRUE(env.ui().prompts().empty());
}

} // namespace
