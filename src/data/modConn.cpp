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
    // on the physical connection that outlives it.
    Database* db = ctx.shared.cnnMain;
    for (int i = 0; db && i < ctx.shared.intTransLevel && db->transactionDepth() > 0; ++i) {
        db->rollback();
    }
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

static Database& requireOpen(AppContext& ctx)
{
    if (!ctx.shared.bolConnOpen || !ctx.shared.cnnMain) {
        throw QrlError(3704, QStringLiteral("共用連線未開啟"), QStringLiteral("modConn"));
    }
    return *ctx.shared.cnnMain;
}

void CommitTrans(AppContext& ctx)
{
    if (ctx.shared.intTransLevel <= 0) {
        return;
    }
    requireOpen(ctx).commit();
    --ctx.shared.intTransLevel;
}

void RollbackTrans(AppContext& ctx)
{
    if (ctx.shared.intTransLevel <= 0) {
        return;
    }
    requireOpen(ctx).rollback();
    --ctx.shared.intTransLevel;
}

} // namespace modConn
