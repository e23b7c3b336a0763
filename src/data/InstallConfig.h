#pragma once

#include "data/Database.h"

#include <QString>

// The installation's qrl.conf in the program folder: the database password, readable by its owner only.
namespace installconfig {

QString ConfigPath(const QString& programFolder);

// The password exactly as written after "Password=", or empty text when the file or the entry is missing.
QString ReadPassword(const QString& programFolder);

// Why a password cannot be an installation's (a space or tab at either end would be lost by every
// editor and script that tidies the line); empty text when it can.
QString PasswordProblem(const QString& password);

// Writes [Database] Password= atomically, owner read/write only. Throws QrlError on failure and for a
// password with a PasswordProblem.
void WritePassword(const QString& programFolder, const QString& password);

// The secret under which ticket codes are signed ([Ticket] CodeSecret=, base64), empty when the
// installation has none. Like the password it is never printed, logged or shown.
QByteArray ReadCodeSecret(const QString& programFolder);

// Writes a new random secret into qrl.conf, keeping the file's other entries. Throws QrlError.
void WriteNewCodeSecret(const QString& programFolder);

// Where the installation's data lives: qrl.mdb in the folder, or with Engine=postgresql the server named
// by Server= (a libpq connection string or URI). The password comes from Password=; on a server it may
// be left to the user's ~/.pgpass.
ConnectionString ReadConnection(const QString& programFolder);

// Writes [Database] Engine=postgresql, Server= and, unless empty, Password=, as WritePassword does.
void WriteServer(const QString& programFolder, const QString& server, const QString& password);

} // namespace installconfig
