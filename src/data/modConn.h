#pragma once

class AppContext;

// The shared connection. Opening and closing are logical: the physical connection stays open,
// because a keyed open costs a key derivation.
namespace modConn {

bool OpenConnection(AppContext& ctx);
void CloseConnection(AppContext& ctx);
void BeginTrans(AppContext& ctx);
// As BeginTrans, for a save that takes numbers: the transaction holds the writer's lock (Database::beginWrite).
void BeginWriteTrans(AppContext& ctx);
void CommitTrans(AppContext& ctx);
void RollbackTrans(AppContext& ctx);

} // namespace modConn
