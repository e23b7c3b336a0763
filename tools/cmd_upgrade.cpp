/*
 * Brings an installation's database up to the present schema and names what was added, or says
 * that it is up to date. The folder is opened with Use::Replace, which asks for an exclusive hold
 * and has the schema checked before the upgrade touches it.
 */
#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Schema.h"

#include <QDir>

namespace {

int upgrade(const AdminArgs& args)
{
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
    auto ctx = admin::openFolder(QStringLiteral("upgrade"), folder, password, admin::Use::Replace);
    if (!ctx) {
        return 1;
    }
    try {
        const QStringList added = schema::Upgrade(*ctx->dbMain);
        admin::out(added.isEmpty()
                       ? QStringLiteral("upgrade: %1 is up to date").arg(folder)
                       : QStringLiteral("upgrade: added %1").arg(added.join(QStringLiteral(", "))));
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("upgrade: %1").arg(e.description()));
    }
    return 0;
}

const AdminCommand upgradeCommand("upgrade", {{"FOLDER", AdminArgKind::Folder}}, {admin::kPasswordFile},
                                  upgrade);

} // namespace
