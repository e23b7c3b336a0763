#pragma once

#include <QList>

class AppContext;
struct BatchStatement;

// The shared connection. Opening and closing are logical: the physical connection stays open,
// because a keyed open costs a key derivation.
namespace modConn {

bool OpenConnection(AppContext& ctx);
void CloseConnection(AppContext& ctx);
void BeginTrans(AppContext& ctx);
// As BeginTrans, for a save that takes numbers (Database::beginWrite).
void BeginWriteTrans(AppContext& ctx);
// Commits the innermost level; the last statements of the transaction, when given, go to the engine
// in the same exchange as the commit (Database::commitAfter).
void CommitTrans(AppContext& ctx, const QList<BatchStatement>& last = {});
void RollbackTrans(AppContext& ctx);

} // namespace modConn
