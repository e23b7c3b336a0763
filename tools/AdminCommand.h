#pragma once

#include "core/Interaction.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppContext;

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

// Joins the lines of a window's message into one line of the tool's output.
QString oneLine(const QString& text);

// No one to ask: every prompt is one line on standard error, named by the command, a question takes
// its default (OK when it has none) and an error report leaves with its description alone, so a
// script never half-guesses its way through.
class ConsoleInteraction : public Interaction
{
  public:
    explicit ConsoleInteraction(QString command = {}) : mCommand(std::move(command)) {}
    // Whether a refusal or failure has been told already, so the command need not tell it again.
    bool told() const { return mTold; }
    using Interaction::message;
    MsgResult message(const MessageRequest& request) override;
    int errorReport(const QString& reportText) override;
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return false; }

  private:
    void tell(const QString& text);

    QString mCommand;
    bool mTold = false;
};

// A context on the folder's database with the console interaction; null after saying why.
std::unique_ptr<AppContext> openFolder(const QString& command, const QString& folder,
                                       const QString& password);

} // namespace admin
