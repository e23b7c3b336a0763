#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/CopyDb.h"
#include "data/Database.h"
#include "data/InstallConfig.h"

#include <QDir>

namespace {

// Both installations are opened as the program opens them: each with its own qrl.conf.
int copyDb(QStringList args)
{
    if (args.size() != 2) {
        return admin::fail(QStringLiteral("copy-db: expected FROM_FOLDER TO_FOLDER"));
    }
    const QString fromFolder = QDir(args.at(0)).absolutePath();
    const QString toFolder = QDir(args.at(1)).absolutePath();
    try {
        auto from = Database::open(installconfig::ReadConnection(fromFolder));
        auto to = Database::open(installconfig::ReadConnection(toFolder));
        const QList<copydb::TableCount> counts = copydb::Copy(*from, *to);
        // The copied sales keep their printed codes: the target checks them with the office's secret.
        installconfig::CopyCodeSecrets(fromFolder, toFolder);
        for (const copydb::TableCount& c : counts) {
            admin::out(QStringLiteral("%1: %2 rows").arg(c.table).arg(c.rows));
        }
        admin::out(QStringLiteral("copied %1 tables from %2 to %3")
                       .arg(counts.size())
                       .arg(from->path(), to->path()));
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("copy-db: %1 (nothing was copied)").arg(e.description()));
    }
    return 0;
}

const AdminCommand copyDbCommand("copy-db", "copy-db FROM_FOLDER TO_FOLDER", copyDb);

} // namespace
