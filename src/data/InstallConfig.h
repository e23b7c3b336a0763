#pragma once

#include <QString>

// The installation's qrl.conf in the program folder: the database password, readable by its owner only.
namespace installconfig {

QString ConfigPath(const QString& programFolder);

// The password, or empty text when the file or the entry is missing.
QString ReadPassword(const QString& programFolder);

// Writes [Database] Password= atomically, owner read/write only. Throws QrlError on failure.
void WritePassword(const QString& programFolder, const QString& password);

// The secret under which ticket codes are signed ([Ticket] CodeSecret=, base64), empty when the
// installation has none. Like the password it is never printed, logged or shown.
QByteArray ReadCodeSecret(const QString& programFolder);

// Writes a new random secret into qrl.conf, keeping the file's other entries. Throws QrlError.
void WriteNewCodeSecret(const QString& programFolder);

} // namespace installconfig
