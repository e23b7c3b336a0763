#pragma once

#include "core/Interaction.h"
#include "data/Database.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class InstallationHold;

// What a word of a command line names, so that the one parser can refuse what cannot be used before the
// command runs: a folder that is not there, a file that cannot be read.
enum class AdminArgKind {
    Folder,    // an installation's folder; it must exist
    NewFolder, // a folder the command makes when it is not there
    InFile,    // a file the command reads; it must be readable
    OutFile,   // a file the command writes
    Text,
};

// A positional argument; a name ending in "..." takes one or more words, one in [brackets] may be left out.
struct AdminArg
{
    const char* name;
    AdminArgKind kind = AdminArgKind::Text;
};

// An option: "--name VALUE" when it has a value name, else a flag. A required one is a usage error when left
// out.
struct AdminOption
{
    const char* name;
    const char* valueName = nullptr;
    AdminArgKind kind = AdminArgKind::Text;
    bool required = false;
};

// A command line as the parser took it: the positional words in order, and the options given.
class AdminArgs
{
  public:
    QStringList positional;

    // The option's value; empty when it was not given.
    QString value(const QString& option) const;
    bool isSet(const QString& option) const;
    // The positional word made absolute, for a folder or a file.
    QString path(int index) const;

  private:
    friend struct AdminCommand;
    QHash<QString, QString> mValues; // a flag given holds an empty text
};

// A command of qrl-admin. Each command file registers itself with one static AdminCommand that declares
// its arguments and options; the one parser reads every command line from those declarations.
struct AdminCommand
{
    using Run = std::function<int(const AdminArgs& args)>;
    enum Needs { DatabaseOnly, Fonts };

    AdminCommand(const char* name, std::initializer_list<AdminArg> arguments,
                 std::initializer_list<AdminOption> options, Run run, Needs needs = DatabaseOnly);

    static const AdminCommand* find(const QString& name);
    static QStringList usages();

    // "init-db FOLDER [--server CONNINFO] [--demo] [--password-file FILE]"
    QString usage() const;
    // Parses the words after the command's name into args; empty when the command is to run, else the
    // exit status after saying why (2 for a usage error, with the command's usage; 1 for a folder or file
    // that cannot be used; 0 after answering --help).
    std::optional<int> parse(const QStringList& words, AdminArgs& args) const;

    QString name;
    std::vector<AdminArg> arguments;
    std::vector<AdminOption> options;
    Run run;
    // A command that draws text (a PDF, a ticket format's fonts) needs Qt Gui; the others run without a
    // GUI application object, so that a nightly job prints nothing but its own lines.
    Needs needs;
};

namespace admin {

// The option every command with a database takes.
inline constexpr AdminOption kPasswordFile{"password-file", "FILE", AdminArgKind::InFile};

// Prints to standard error and returns the failure status.
int fail(const QString& message);
void out(const QString& text);

// The database password: --password-file FILE, else the environment's QRL_DB_PASSWORD, else the folder's
// qrl.conf (when a folder is given).
QString password(const AdminArgs& args, const QString& folder);

// A stored text as the terminal shows it: control characters (an escape sequence, a bell, a
// carriage return, a line feed) written as their escapes instead of acting on the terminal, and a
// backslash doubled so the two cannot be confused.
QString visible(const QString& text);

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

// How a command uses an installation.
enum class Use {
    Read,    // reads only
    Write,   // writes rows: the database is checked first, as the program's start checks it
    Replace, // replaces or rebuilds the database: checked first, and no program or other command may have it
             // open
};

// Holds the installation folder for the command (shared, or alone to replace): null after naming on
// standard error who has it open.
std::unique_ptr<InstallationHold> holdFolder(const QString& command, const QString& folder, Use use);

// Opens the database as the program's start does and checks it whole before a command that writes.
// Throws QrlError.
std::unique_ptr<Database> openChecked(const ConnectionString& cs, Use use);

// A context on the folder's database with the console interaction, holding the folder; null after
// saying why.
std::unique_ptr<AppContext> openFolder(const QString& command, const QString& folder, const QString& password,
                                       Use use = Use::Read);

} // namespace admin
