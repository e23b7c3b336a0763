#pragma once

#include <QString>
#include <QStringList>

class Database;

// The two roles of a server installation: the owner of the tables, which init-db, upgrade and copy-db
// connect as, and the windows' role, which reads and writes the rows the windows need and nothing
// else: it makes and changes no table, index or trigger, empties none, and deletes no sale.
namespace serverroles {

// Why a name cannot be a window role's; empty text when it can. Plain lower-case names only, so the
// name needs no quoting in the office's own commands either.
QString RoleNameProblem(const QString& name);

// Gives the role its rights on the tables of the current schema, first creating it (able to log in,
// without a password) when the server has no role of that name. Run by the owner. Throws QrlError.
void GrantWindowRole(Database& db, const QString& role);

// The roles that hold the windows' rights on the sales, the owner left out.
QStringList WindowRoles(Database& db);

} // namespace serverroles
