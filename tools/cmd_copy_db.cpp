#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/CopyDb.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"

#include <QDir>

namespace {

// Both installations are opened as the program opens them: each with its own qrl.conf.
int copyDb(const AdminArgs& args)
{
    const QString fromFolder = args.path(0);
    const QString toFolder = args.path(1);
    // The target's database is filled anew: no program or other command may have it open meanwhile.
    const auto fromHold = admin::holdFolder(QStringLiteral("copy-db"), fromFolder, admin::Use::Read);
    const auto toHold =
        fromHold ? admin::holdFolder(QStringLiteral("copy-db"), toFolder, admin::Use::Replace) : nullptr;
    if (!toHold) {
        return 1;
    }
    try {
        auto from = admin::openChecked(installconfig::ReadConnection(fromFolder), admin::Use::Write);
        auto to = admin::openChecked(installconfig::ReadConnection(toFolder), admin::Use::Write);
        const QList<copydb::TableCount> counts = copydb::Copy(*from, *to);
        // The copied sales keep their printed codes: the target checks them with the office's secret.
        installconfig::CopyCodeSecrets(fromFolder, toFolder);
        for (const copydb::TableCount& c : counts) {
            admin::out(QStringLiteral("%1: %2 rows in %3, %4 rows in %5")
                           .arg(c.table)
                           .arg(c.sourceRows)
                           .arg(from->path())
                           .arg(c.rows)
                           .arg(to->path()));
        }
        admin::out(QStringLiteral("copied %1 tables from %2 to %3")
                       .arg(counts.size())
                       .arg(from->path(), to->path()));
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("copy-db: %1 (nothing was copied)").arg(e.description()));
    }
    return 0;
}

const AdminCommand copyDbCommand("copy-db",
                                 {{"FROM_FOLDER", AdminArgKind::Folder}, {"TO_FOLDER", AdminArgKind::Folder}},
                                 {}, copyDb);

} // namespace
