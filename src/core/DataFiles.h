#pragma once

#include <QFileDevice>
#include <QString>

// The permissions of the files that hold the office's data (the database and its journals, backups,
// set-aside copies, qrl.conf, the day's close sheets and workbooks): whoever could read one could copy
// it and guess the password away from the office. They are set exactly, whatever the umask.
namespace datafiles {

// Read and write for the owner; for the office's group too when the folder is the group's (its
// set-group-ID bit is set, so every file made in it takes the folder's group).
QFileDevice::Permissions PermissionsIn(const QString& folder);

// Creates an empty file with the permissions of its folder; false, with errno set, when it cannot or
// when the path already exists.
bool Create(const QString& path);

// Copies a file into a new one made as Create makes it; false, with nothing left behind, when it
// cannot.
bool Copy(const QString& from, const QString& to);

// Takes away from a file whatever goes beyond the permissions of its folder. A file another user owns
// is left as it is.
void Restrict(const QString& path);

} // namespace datafiles
