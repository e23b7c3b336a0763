#pragma once

#include "data/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

// The installation's qrl.conf in the program folder: the database password, readable by its owner only.
namespace installconfig {

QString ConfigPath(const QString& programFolder);

// The password exactly as written after "Password=", or empty text when the file or the entry is missing.
QString ReadPassword(const QString& programFolder);

// Why a password cannot be an installation's (a space or tab at either end would be lost by every
// editor and script that tidies the line); empty text when it can.
QString PasswordProblem(const QString& password);

// The fewest characters the password of a new file may have: with fewer, a copy of the file can be
// opened by trying every password of that length.
constexpr int kNewPasswordMinimum = 12;

// Why a password cannot key a new file (too short, or a PasswordProblem); empty text when it can.
// A file made before keeps opening with the password it was made with.
QString NewPasswordProblem(const QString& password);

// Writes [Database] Password= atomically, owner read/write only, keeping the file's other groups.
// Throws QrlError on failure and for a password with a PasswordProblem.
void WritePassword(const QString& programFolder, const QString& password);

// The secret under which ticket codes are signed ([Ticket] CodeSecret=, base64), empty when the
// installation has none. Like the password it is never printed, logged or shown.
QByteArray ReadCodeSecret(const QString& programFolder);

// Every secret a printed code may carry the check code of: the one that signs new codes first, then
// those it replaced, which still check the codes printed before.
QList<QByteArray> ReadCheckSecrets(const QString& programFolder);

// What a new secret does to the codes printed under the one it replaces.
enum class EarlierCodes {
    // They still check: the replaced secret is kept for checking only.
    Check,
    // They become unknown: every earlier secret is dropped.
    Refuse,
};

// Writes a new random secret into qrl.conf, keeping the file's other entries. Throws QrlError.
void WriteNewCodeSecret(const QString& programFolder, EarlierCodes earlierCodes = EarlierCodes::Check);

// Gives an installation the ticket code secrets of another (the office's one secret), replacing its
// own; nothing changes when the other has none. Throws QrlError.
void CopyCodeSecrets(const QString& fromFolder, const QString& toFolder);

// Where the installation's data lives: qrl.mdb in the folder, or with Engine=postgresql the server named
// by Server= (a libpq connection string or URI). The password comes from Password=; on a server it may
// be left to the user's ~/.pgpass.
ConnectionString ReadConnection(const QString& programFolder);

// Writes [Database] Engine=postgresql, Server= and, unless empty, Password=, as WritePassword does.
void WriteServer(const QString& programFolder, const QString& server, const QString& password);

// Where the program looks for its installation folder, in this order: the folder the command line names
// (--folder), the one QRL_FOLDER names, the program's own folder when it holds qrl.conf (a build tree),
// the office's folder /var/lib/qrl when it holds qrl.conf. A folder named on the command line or in the
// environment is the one meant, or none is found: another is never taken in its place.
struct FolderSearch
{
    QString folder;       // empty when none was found
    QStringList lookedAt; // every place looked at, with how it was named, for the message when none is found
};
QString SystemFolder();
FolderSearch FindInstallFolder(const QString& optionFolder, const QString& environmentFolder,
                               const QString& programFolder, const QString& systemFolder = SystemFolder());

// The message when no installation folder is found: every place looked at, and the command that makes one.
QString NoInstallFolderText(const FolderSearch& search);

} // namespace installconfig
