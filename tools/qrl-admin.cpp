#include "AdminCommand.h"

#include "core/Clock.h"
#include "core/LocalZone.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

std::map<QString, const AdminCommand*>& registry()
{
    static std::map<QString, const AdminCommand*> commands;
    return commands;
}

} // namespace

AdminCommand::AdminCommand(const char* n, const char* u, Run r)
    : name(QString::fromUtf8(n)), usage(QString::fromUtf8(u)), run(std::move(r))
{
    registry()[name] = this;
}

const AdminCommand* AdminCommand::find(const QString& name)
{
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

QStringList AdminCommand::usages()
{
    QStringList list;
    for (const auto& [name, cmd] : registry()) {
        list << QStringLiteral("  qrl-admin ") + cmd->usage;
    }
    return list;
}

namespace admin {

int fail(const QString& message)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
    return 1;
}

void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
}

QString takeOption(QStringList& args, const QString& name)
{
    const int i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size()) {
        if (i >= 0) {
            args.removeAt(i);
        }
        return {};
    }
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

bool takeFlag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

QString takePassword(QStringList& args, const QString& folder)
{
    const QString file = takeOption(args, QStringLiteral("--password-file"));
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Only the line's end goes: a space is part of the password as typed, and init-db refuses it.
        QString line = QString::fromUtf8(f.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        return line;
    }
    const QString env = qEnvironmentVariable("QRL_DB_PASSWORD");
    if (!env.isEmpty()) {
        return env;
    }
    return folder.isEmpty() ? QString() : installconfig::ReadPassword(folder);
}

QString oneLine(const QString& text)
{
    QStringList lines;
    for (const QString& line :
         QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines.join(QStringLiteral("；"));
}

void ConsoleInteraction::tell(const QString& text)
{
    mTold = true;
    fail((mCommand.isEmpty() ? QString() : mCommand + QStringLiteral(": ")) + oneLine(text));
}

MsgResult ConsoleInteraction::message(const MessageRequest& request)
{
    tell(request.text.trimmed().isEmpty() ? request.title : request.text);
    return request.defaultButton.value_or(MsgResult::Ok);
}

int ConsoleInteraction::errorReport(const QString& reportText)
{
    // The report's variables are for the error report window; the line names what failed.
    const QString label = QStringLiteral("例外描述　　　　：");
    const qsizetype at = reportText.indexOf(label);
    if (at < 0) {
        tell(reportText);
    } else {
        const qsizetype end = reportText.indexOf(QStringLiteral("\r\n"), at);
        tell(reportText.mid(at + label.size(), end < 0 ? -1 : end - at - label.size()));
    }
    return 3;
}

std::unique_ptr<AppContext> openFolder(const QString& command, const QString& folder, const QString& password)
{
    ConnectionString cs = installconfig::ReadConnection(folder);
    cs.password = password;
    // A server may take the password from the user's ~/.pgpass; the file has no other.
    if (password.isEmpty() && cs.engine == Engine::File) {
        fail(command +
             QStringLiteral(": no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
        return nullptr;
    }
    auto ctx = std::make_unique<AppContext>(std::make_unique<SystemClock>(),
                                            std::make_unique<ConsoleInteraction>(command));
    ctx->programFolder = folder;
    ctx->sDatabaseName = cs.engine == Engine::File ? cs.databasePath : cs.server;
    ctx->sConnectionString = cs;
    try {
        ctx->dbMain = Database::open(ctx->sConnectionString);
    } catch (const QrlError& e) {
        fail(command + QStringLiteral(": ") + e.description());
        return nullptr;
    }
    return ctx;
}

} // namespace admin

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    // Fonts and PDF output need Qt Gui, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        admin::out(QStringLiteral("usage:\n") + AdminCommand::usages().join(QLatin1Char('\n')));
        return args.isEmpty() ? 2 : 0;
    }
    const AdminCommand* cmd = AdminCommand::find(args.takeFirst());
    if (!cmd) {
        return admin::fail(QStringLiteral("unknown command; usage:\n") +
                           AdminCommand::usages().join(QLatin1Char('\n')));
    }
    return cmd->run(args);
}
