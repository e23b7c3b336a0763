#pragma once

#include <QString>

// The installation's qrl.conf in the program folder: the database password, readable by its owner only.
namespace installconfig {

QString ConfigPath(const QString& programFolder);

// The password, or empty text when the file or the entry is missing.
QString ReadPassword(const QString& programFolder);

// Writes [Database] Password= atomically, owner read/write only. Throws QrlError on failure.
void WritePassword(const QString& programFolder, const QString& password);

} // namespace installconfig
