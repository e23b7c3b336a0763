#include "AdminCommand.h"

#include "core/QrlError.h"
#include "core/Settings.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"

#include <QDir>

namespace {

int initDb(QStringList args)
{
    const bool demo = admin::takeFlag(args, QStringLiteral("--demo"));
    const QString password = admin::takePassword(args, QString());
    if (args.isEmpty()) {
        return admin::fail(QStringLiteral("init-db: missing FOLDER"));
    }
    if (args.size() != 1) {
        return admin::fail(QStringLiteral("init-db: expected one FOLDER, got: %1").arg(args.join(QLatin1Char(' '))));
    }
    const QString folder = QDir(args.first()).absolutePath();
    if (password.isEmpty()) {
        return admin::fail(QStringLiteral("init-db: give the database password with --password-file FILE or QRL_DB_PASSWORD"));
    }
    if (const QString problem = installconfig::PasswordProblem(password); !problem.isEmpty()) {
        return admin::fail(QStringLiteral("init-db: %1").arg(problem));
    }
    if (!QDir().mkpath(folder)) {
        return admin::fail(QStringLiteral("init-db: cannot create folder %1").arg(folder));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    try {
        schema::CreateDatabaseFile(path, password, demo);
        installconfig::WritePassword(folder, password);
        installconfig::WriteNewCodeSecret(folder);
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("init-db: %1").arg(e.description()));
    }
    admin::out(QStringLiteral("created %1%2").arg(path, demo ? QStringLiteral(" with the demo data") : QString()));
    return 0;
}

int demoSettings(QStringList args)
{
    const QString station = admin::takeOption(args, QStringLiteral("--station"));
    const QString format = admin::takeOption(args, QStringLiteral("--format"));
    const QString backup = admin::takeOption(args, QStringLiteral("--backup"));
    if (!args.isEmpty()) {
        return admin::fail(QStringLiteral("demo-settings: unexpected argument %1").arg(args.first()));
    }
    if (!Settings::save(station, format, backup)) {
        return admin::fail(QStringLiteral("demo-settings: the settings store cannot be written"));
    }
    admin::out(QStringLiteral("settings: station %1, ticket format %2").arg(station, format));
    return 0;
}

const AdminCommand initDbCommand("init-db", "init-db FOLDER [--demo] [--password-file FILE]", initDb);
const AdminCommand demoSettingsCommand("demo-settings", "demo-settings --station CODE --format ID [--backup FOLDER]",
                                       demoSettings);

} // namespace
