#pragma once

#include <QString>

class Database;

// A file keyed anew: the office's password changed, or a file made before given today's key derivation.
namespace rekey {

// Copies the open file page for page into a new file at target, keyed with the new password and
// today's key derivation (the file's own page size kept), and proves the copy: it opens with the new
// password, passes the engine's full check and holds as many rows in every table as the file. Throws
// QrlError and leaves nothing at target.
void CopyKeyedAnew(Database& source, const QString& target, const QString& newPassword);

} // namespace rekey
