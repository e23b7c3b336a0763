#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A command of qrl-admin. Each command file registers itself with one static AdminCommand.
struct AdminCommand
{
    using Run = std::function<int(const QStringList& args)>;

    AdminCommand(const char* name, const char* usage, Run run);

    static const AdminCommand* find(const QString& name);
    static QStringList usages();

    QString name;
    QString usage;
    Run run;
};

namespace admin {

// Prints to standard error and returns the failure status.
int fail(const QString& message);
void out(const QString& text);

// The database password: --password-file FILE, else the environment's QRL_DB_PASSWORD,
// else the folder's qrl.conf. Removes the option from args.
QString takePassword(QStringList& args, const QString& folder);

// Takes "--name VALUE" out of args; empty when absent.
QString takeOption(QStringList& args, const QString& name);
bool takeFlag(QStringList& args, const QString& name);

} // namespace admin
