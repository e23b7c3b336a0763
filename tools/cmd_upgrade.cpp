#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Schema.h"

#include <QDir>

namespace {

int upgrade(QStringList args)
{
    QStringList positional = args;
    admin::takeOption(positional, QStringLiteral("--password-file"));
    if (positional.size() != 1 || positional.first().startsWith(QStringLiteral("--"))) {
        return admin::fail(QStringLiteral("upgrade: expected one FOLDER"));
    }
    const QString folder = QDir(positional.first()).absolutePath();
    const QString password = admin::takePassword(args, folder);
    auto ctx = admin::openFolder(QStringLiteral("upgrade"), folder, password);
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

const AdminCommand upgradeCommand("upgrade", "upgrade FOLDER [--password-file FILE]", upgrade);

} // namespace
