#include "data/modConn.h"

#include "core/QrlError.h"
#include "data/AppContext.h"

namespace modConn {

bool OpenConnection(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen) {
        ctx.shared.cnnMain = &ctx.db();
        ctx.shared.bolConnOpen = true;
    }
    return true;
}

void CloseConnection(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen) {
        return;
    }
    // A real close ends what the connection left open; nothing half-written may stay pending
    // on the physical connection that outlives it. The ended levels are no longer counted, so the
    // next transaction begins on a clean connection.
    Database* db = ctx.shared.cnnMain;
    for (; db && ctx.shared.intTransLevel > 0 && db->transactionDepth() > 0; --ctx.shared.intTransLevel) {
        try {
            db->rollback();
        } catch (const QrlError&) {
            // The level is ended all the same; the engine drops what it still holds at the next begin.
        }
    }
    ctx.shared.intTransLevel = 0;
    ctx.shared.bolConnOpen = false;
    ctx.shared.cnnMain = nullptr;
}

void BeginTrans(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen) {
        return;
    }
    ctx.shared.cnnMain->begin();
    ++ctx.shared.intTransLevel;
}

void BeginWriteTrans(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen) {
        return;
    }
    ctx.shared.cnnMain->beginWrite();
    ++ctx.shared.intTransLevel;
}

static Database& requireOpen(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen || !ctx.shared.cnnMain) {
        throw QrlError(3704, QStringLiteral("共用連線未開啟"), QStringLiteral("modConn"));
    }
    return *ctx.shared.cnnMain;
}

void CommitTrans(AppContext& ctx, const QList<BatchStatement>& last)
{
    if (ctx.shared.intTransLevel <= 0) {
        return;
    }
    Database& db = requireOpen(ctx);
    const int depth = db.transactionDepth();
    try {
        if (last.isEmpty()) {
            db.commit();
        } else {
            db.commitAfter(last);
        }
    } catch (const QrlError&) {
        // A commit the engine answered by ending the transaction ends this level as well.
        if (db.transactionDepth() < depth) {
            --ctx.shared.intTransLevel;
        }
        throw;
    }
    --ctx.shared.intTransLevel;
}

void RollbackTrans(AppContext& ctx)
{
    if (ctx.shared.intTransLevel <= 0) {
        return;
    }
    Database& db = requireOpen(ctx);
    // The level is given up even when the engine fails to roll back (it may have done so itself).
    --ctx.shared.intTransLevel;
    db.rollback();
}

} // namespace modConn
