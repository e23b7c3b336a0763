/*
 * Sets up a new installation, as a qrl.mdb file in a folder or as tables on a server, and can
 * store the station's settings. initDb chooses the way by whether --server is given. Both ways
 * check the input first, then create the database, and write the folder's qrl.conf and code secret
 * only after that, so a failed creation leaves no configuration for a database that was not made.
 * A window role adds a second qrl.conf in a subfolder, to be handed to the windows.
 */
#include "AdminCommand.h"

#include "core/QrlError.h"
#include "core/Settings.h"
#include "data/InstallConfig.h"
#include "data/PgDatabase.h"
#include "data/Schema.h"
#include "data/ServerRoles.h"

#include <QDir>

namespace {

// The tables in an empty server database, and the folder's qrl.conf pointing at it.
int initServer(const QString& folder, const QString& server, const QString& password, bool demo,
               const QString& windowRole)
{
    if (serverParametersHoldPassword(server)) {
        return admin::fail(QStringLiteral("init-db: the password does not go on the command line: use "
                                          "--password-file FILE, QRL_DB_PASSWORD or ~/.pgpass"));
    }
    // An empty role means none was asked for and is not checked. A bad name is refused here,
    // before the tables exist, rather than at the grant.
    if (const QString problem = windowRole.isEmpty() ? QString() : serverroles::RoleNameProblem(windowRole);
        !problem.isEmpty()) {
        return admin::fail(QStringLiteral("init-db: %1").arg(problem));
    }
    if (!QDir().mkpath(folder)) {
        return admin::fail(QStringLiteral("init-db: cannot create folder %1").arg(folder));
    }
    const QString windowFolder = QDir(folder).filePath(QStringLiteral("window"));
    try {
        // The tables come first because the grant below works on the database they are in. A
        // QrlError from either step skips the writing of qrl.conf.
        schema::CreateOnServer(ConnectionString::onServer(server, password), demo);
        if (!windowRole.isEmpty()) {
            auto db = Database::open(ConnectionString::onServer(server, password));
            serverroles::GrantWindowRole(*db, windowRole);
        }
        installconfig::WriteServer(folder, server, password);
        // The office's one secret: every other window gets it with a copy of this qrl.conf.
        installconfig::WriteNewCodeSecret(folder, installconfig::EarlierCodes::Refuse);
        if (!windowRole.isEmpty()) {
            // The windows' qrl.conf logs in as their role; its password is the office's to set.
            if (!QDir().mkpath(windowFolder)) {
                return admin::fail(QStringLiteral("init-db: cannot create folder %1").arg(windowFolder));
            }
            // The same server parameters with the role put in as the login, and an empty password,
            // so the password used to create the tables does not reach the windows' file.
            installconfig::WriteServer(windowFolder, serverParametersAs(server, windowRole), QString());
            // Needs the secret written to the folder above. The windows get a copy and not a new
            // one, since a code made with one secret would not pass a check with another.
            installconfig::CopyCodeSecrets(folder, windowFolder);
        }
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("init-db: %1").arg(e.description()));
    }
    if (!windowRole.isEmpty()) {
        admin::out(QStringLiteral("the windows log in as %1: copy %2 into each window's folder")
                       .arg(windowRole, installconfig::ConfigPath(windowFolder)));
    }
    admin::out(QStringLiteral("created the tables on the server for %1%2")
                   .arg(folder, demo ? QStringLiteral(" with the demo data") : QString()));
    return 0;
}

int initDb(const AdminArgs& args)
{
    const bool demo = args.isSet(QStringLiteral("demo"));
    const QString server = args.value(QStringLiteral("server"));
    const QString password = admin::password(args, QString());
    const QString folder = args.path(0);
    if (!server.isEmpty()) {
        return initServer(folder, server, password, demo, args.value(QStringLiteral("window-role")));
    }
    // Checked only after the server branch: there an empty password is allowed, as it may come
    // from ~/.pgpass. A database file needs one to be created with.
    if (password.isEmpty()) {
        return admin::fail(QStringLiteral(
            "init-db: give the database password with --password-file FILE or QRL_DB_PASSWORD"));
    }
    if (const QString problem = installconfig::NewPasswordProblem(password); !problem.isEmpty()) {
        return admin::fail(QStringLiteral("init-db: %1").arg(problem));
    }
    if (!QDir().mkpath(folder)) {
        return admin::fail(QStringLiteral("init-db: cannot create folder %1").arg(folder));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    try {
        // The password is stored once the file made with it exists; if creation throws, qrl.conf
        // is not written.
        schema::CreateDatabaseFile(path, password, demo);
        installconfig::WritePassword(folder, password);
        installconfig::WriteNewCodeSecret(folder, installconfig::EarlierCodes::Refuse);
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("init-db: %1").arg(e.description()));
    }
    admin::out(
        QStringLiteral("created %1%2").arg(path, demo ? QStringLiteral(" with the demo data") : QString()));
    return 0;
}

// Takes no folder: the values go to the program's settings store, not to an installation's
// qrl.conf. The backup folder may be left out and is then saved as an empty string.
int demoSettings(const AdminArgs& args)
{
    const QString station = args.value(QStringLiteral("station"));
    const QString format = args.value(QStringLiteral("format"));
    const QString backup = args.value(QStringLiteral("backup"));
    if (!Settings::save(station, format, backup)) {
        return admin::fail(QStringLiteral("demo-settings: the settings store cannot be written"));
    }
    admin::out(QStringLiteral("settings: station %1, ticket format %2").arg(station, format));
    return 0;
}

// An option with a second string takes a value, such as --server CONNINFO; --demo has none and is
// only tested with isSet. The window role is read only together with --server.
const AdminCommand
    initDbCommand("init-db", {{"FOLDER", AdminArgKind::NewFolder}},
                  {{"server", "CONNINFO"}, {"window-role", "NAME"}, {"demo"}, admin::kPasswordFile}, initDb);
const AdminCommand demoSettingsCommand("demo-settings", {},
                                       {{"station", "CODE", AdminArgKind::Text, true},
                                        {"format", "ID", AdminArgKind::Text, true},
                                        {"backup", "FOLDER"}},
                                       demoSettings);

} // namespace
