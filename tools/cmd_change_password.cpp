#include "AdminCommand.h"

#include "core/Clock.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/Rekey.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The file keyed anew with the password given and today's key derivation, and qrl.conf with it, in
// one step: the new file is made beside the old and proven, then put in place; the old one is kept
// under another name until the installation opens with the new password, and put back otherwise.
int changePassword(const AdminArgs& args)
{
    const QString name = QStringLiteral("change-password");
    const QString folder = args.path(0);
    if (installconfig::ReadConnection(folder).engine != Engine::File) {
        return admin::fail(
            QStringLiteral("%1: the installation's data is on a server; change the role's password "
                           "there (ALTER ROLE) and in qrl.conf")
                .arg(name));
    }
    const QString current = installconfig::ReadPassword(folder);
    if (current.isEmpty()) {
        return admin::fail(
            QStringLiteral("%1: %2 holds no database password").arg(name, installconfig::ConfigPath(folder)));
    }
    // The new password comes as a new file's does, never from the folder's qrl.conf.
    const QString fresh = admin::password(args, QString());
    if (fresh.isEmpty()) {
        return admin::fail(
            QStringLiteral("%1: give the new password with --password-file FILE or QRL_DB_PASSWORD")
                .arg(name));
    }
    if (const QString problem = installconfig::NewPasswordProblem(fresh); !problem.isEmpty()) {
        return admin::fail(QStringLiteral("%1: %2").arg(name, problem));
    }
    // No window may write into the file being replaced.
    const auto hold = admin::holdFolder(name, folder, admin::Use::Replace);
    if (!hold) {
        return 1;
    }
    const QString target = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    const QString stamp = SystemClock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString staged = target + QStringLiteral(".rekey-") + stamp;
    const QString kept = target + QStringLiteral(".old-key-") + stamp;
    try {
        {
            auto db = admin::openChecked(ConnectionString{target, current}, admin::Use::Replace);
            rekey::CopyKeyedAnew(*db, staged, fresh);
        }
        // Closed, the file took its write-ahead log back: a log left beside it would be read into the new
        // one.
        if (QFileInfo(target + QStringLiteral("-wal")).size() > 0) {
            QFile::remove(staged);
            return admin::fail(
                QStringLiteral("%1: %2-wal could not be emptied; nothing was changed").arg(name, target));
        }
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0) {
            const QString why = systemError();
            QFile::remove(staged);
            return admin::fail(QStringLiteral("%1: cannot keep %2 as %3: %4; nothing was changed")
                                   .arg(name, target, kept, why));
        }
        if (!renameFile(staged, target)) {
            const QString why = systemError();
            QFile::remove(staged);
            QFile::remove(kept);
            return admin::fail(
                QStringLiteral("%1: cannot put %2 in place: %3; nothing was changed").arg(name, staged, why));
        }
        const auto putBack = [&](const QString& why) {
            renameFile(kept, target);
            try {
                installconfig::WritePassword(folder, current);
            } catch (const QrlError&) {
            }
            return admin::fail(
                QStringLiteral("%1: %2; the file and qrl.conf are as they were").arg(name, why));
        };
        try {
            installconfig::WritePassword(folder, fresh);
            // Proven once more as the program will open it: from the installation's own qrl.conf.
            auto db = Database::open(installconfig::ReadConnection(folder), Database::OpenMode::ReadOnly);
            schema::CheckInstalled(*db);
        } catch (const QrlError& e) {
            return putBack(e.description());
        }
        QFile::remove(kept);
    } catch (const QrlError& e) {
        QFile::remove(staged);
        return admin::fail(
            QStringLiteral("%1: %2; nothing was changed").arg(name, admin::oneLine(e.description())));
    }
    admin::out(QStringLiteral("%1: %2 is keyed with the new password (scrypt), and %3 holds it")
                   .arg(name, target, installconfig::ConfigPath(folder)));
    admin::out(QStringLiteral("  the backups made before keep the old password"));
    return 0;
}

const AdminCommand changePasswordCommand("change-password", {{"FOLDER", AdminArgKind::Folder}},
                                         {admin::kPasswordFile}, changePassword);

} // namespace
