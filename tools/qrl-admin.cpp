/*
 * Runs one administration command chosen by the first word of the command line. The command
 * objects enter themselves in a shared registry while static objects are built, so main finds them
 * by name without knowing them. main sets up the log and the application object, answers help and
 * version itself, and passes the other words to parse, which fills an AdminArgs or ends with a
 * status. The admin functions are what the commands share: messages, the password, the hold on a
 * folder and the opening of its database.
 */
#include "AdminCommand.h"

#include "core/Clock.h"
#include "core/LocalZone.h"
#include "core/Log.h"
#include "core/QrlError.h"
#include "core/Version.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/PgDatabase.h"
#include "data/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>

namespace {

// A static inside the function, built at its first use: command objects in other source files may
// be constructed before this file's own statics, and a plain global map might not exist yet.
std::map<QString, const AdminCommand*>& registry()
{
    static std::map<QString, const AdminCommand*> commands;
    return commands;
}

// The brackets of the usage text are the rule itself: a name that starts with one, as [FILE] does,
// may be left out.
bool optional(const AdminArg& a)
{
    return QByteArray(a.name).startsWith('[');
}

// Three dots in the name let the argument take any number of words.
bool many(const AdminArg& a)
{
    return QByteArray(a.name).contains("...");
}

QString usageLine(const QString& usage)
{
    return QStringLiteral("usage: qrl-admin ") + usage;
}

// A word that names a folder or a file made absolute, as the commands use it.
QString absolute(const QString& word, AdminArgKind kind)
{
    return kind == AdminArgKind::Folder || kind == AdminArgKind::NewFolder
               ? QDir(word).absolutePath()
               : QFileInfo(word).absoluteFilePath();
}

// Why the word cannot be used as what it names; empty when it can.
QString unusable(const QString& what, const QString& word, AdminArgKind kind)
{
    const QString path = absolute(word, kind);
    const QFileInfo info(path);
    switch (kind) {
    case AdminArgKind::Folder:
        if (!info.exists()) {
            return QStringLiteral("the folder %1 does not exist").arg(path);
        }
        if (!info.isDir()) {
            return QStringLiteral("%1 is not a folder").arg(path);
        }
        return {};
    // The folder may be missing, since the command is to make it, or be there already; only
    // something else of that name is refused.
    case AdminArgKind::NewFolder:
        if (info.exists() && !info.isDir()) {
            return QStringLiteral("%1 is not a folder").arg(path);
        }
        return {};
    case AdminArgKind::InFile: {
        if (info.isDir()) {
            return QStringLiteral("%1 %2 is a folder, not a file").arg(what, path);
        }
        // Opened rather than asked about, so that the system's own reason can be told; the file
        // closes again at the end of this block.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            return QStringLiteral("cannot read %1 %2: %3").arg(what, path, f.errorString());
        }
        return {};
    }
    // A file that is already there passes, and nothing is created by the check.
    case AdminArgKind::OutFile:
        if (info.isDir()) {
            return QStringLiteral("%1 %2 is a folder, not a file").arg(what, path);
        }
        return {};
    case AdminArgKind::Text:
        break;
    }
    return {};
}

} // namespace

// Stores the object's own address, so a command must live as long as the program, as the
// namespace-level constants do. A second command of the same name would take the first one's place
// in the map.
AdminCommand::AdminCommand(const char* n, std::initializer_list<AdminArg> a,
                           std::initializer_list<AdminOption> o, Run r, Needs needs)
    : name(QString::fromUtf8(n)), arguments(a), options(o), run(std::move(r)), needs(needs)
{
    registry()[name] = this;
}

// The name must match exactly, case included; null means that there is no such command.
const AdminCommand* AdminCommand::find(const QString& name)
{
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

QStringList AdminCommand::usages()
{
    QStringList list;
    // The map is ordered by name, so the list comes out sorted whatever order the commands were
    // registered in.
    for (const auto& [name, cmd] : registry()) {
        list << QStringLiteral("  qrl-admin ") + cmd->usage();
    }
    return list;
}

// Built from the same tables that parse checks against, so the help cannot drift from what is
// accepted. The line for report-daily begins "report-daily FOLDER --date yyyy/mm/dd --xlsx FILE",
// both options without brackets because they are required.
QString AdminCommand::usage() const
{
    QStringList words{name};
    for (const AdminArg& a : arguments) {
        words << QString::fromUtf8(a.name);
    }
    for (const AdminOption& o : options) {
        const QString word = o.valueName ? QStringLiteral("--%1 %2").arg(QString::fromUtf8(o.name),
                                                                         QString::fromUtf8(o.valueName))
                                         : QStringLiteral("--%1").arg(QString::fromUtf8(o.name));
        words << (o.required ? word : QLatin1Char('[') + word + QLatin1Char(']'));
    }
    return words.join(QLatin1Char(' '));
}

// An empty result means that args is filled and the command may run; a value is the exit status to
// end with. It is 0 after --help, 2 for a wrong command line and 1 for folders or files that
// cannot be used. args may be partly filled when a status is returned.
std::optional<int> AdminCommand::parse(const QStringList& words, AdminArgs& args) const
{
    QCommandLineParser parser;
    // One dash or two: "-demo" is the option demo, never the letters d, e, m, o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOption(help);
    for (const AdminOption& o : options) {
        parser.addOption(o.valueName ? QCommandLineOption(QString::fromUtf8(o.name), QString(),
                                                          QString::fromUtf8(o.valueName))
                                     : QCommandLineOption(QString::fromUtf8(o.name), QString()));
    }
    const auto usageError = [this](const QString& why) {
        admin::fail(name + QStringLiteral(": ") + why + QLatin1Char('\n') + usageLine(usage()));
        return 2;
    };
    // The parser skips the first word as the program's name, so one is put in front. parse only
    // reports an error, where process would end the program itself.
    if (!parser.parse(QStringList{QStringLiteral("qrl-admin")} + words)) {
        return usageError(parser.errorText());
    }
    // Asked before the arguments are counted, so "verify --help" answers without a FOLDER.
    if (parser.isSet(help)) {
        admin::out(usageLine(usage()));
        return 0;
    }
    args.positional = parser.positionalArguments();
    int least = 0;
    bool unbounded = false;
    // Counts the fewest and the most words allowed: verify with FOLDER and CODE gives 2 and 2, and
    // a name with three dots lifts the upper limit.
    for (const AdminArg& a : arguments) {
        least += optional(a) ? 0 : 1;
        unbounded = unbounded || many(a);
    }
    const int most = unbounded ? std::numeric_limits<int>::max() : int(arguments.size());
    if (args.positional.size() < least) {
        // The count of words given is the index of the first one missing, which holds while the
        // required arguments stand before the optional ones. One word for verify gives index 1,
        // CODE.
        const AdminArg& missing = arguments.at(size_t(args.positional.size()));
        return usageError(QStringLiteral("missing %1").arg(QString::fromUtf8(missing.name)));
    }
    if (args.positional.size() > most) {
        return usageError(QStringLiteral("unexpected argument %1").arg(args.positional.at(most)));
    }
    for (const AdminOption& o : options) {
        const QString option = QString::fromUtf8(o.name);
        if (parser.isSet(option)) {
            // An option without a value is stored with an empty string, so isSet finds it by its
            // key. When an option is given twice, the parser's value is the last one.
            args.mValues.insert(option, o.valueName ? parser.value(option) : QString());
        } else if (o.required) {
            return usageError(QStringLiteral("missing --%1 %2").arg(option, QString::fromUtf8(o.valueName)));
        }
    }
    // Every folder and file that cannot be used is named at once, before anything is made.
    QStringList problems;
    for (int i = 0; i < args.positional.size(); ++i) {
        // Words beyond the last declared argument belong to the repeated one and are checked as
        // its kind: with two arguments, the word at index 3 uses the entry at index 1.
        const AdminArg& a = arguments.at(std::min(size_t(i), arguments.size() - 1));
        const QString why = unusable(QString::fromUtf8(a.name), args.positional.at(i), a.kind);
        if (!why.isEmpty()) {
            problems << why;
        }
    }
    for (const AdminOption& o : options) {
        const QString option = QString::fromUtf8(o.name);
        // A bare switch names no path, so only options that take a value are checked.
        if (o.valueName && args.isSet(option)) {
            const QString why = unusable(QStringLiteral("--") + option, args.value(option), o.kind);
            if (!why.isEmpty()) {
                problems << why;
            }
        }
    }
    if (!problems.isEmpty()) {
        // Status 1 and no usage line: the command line was well formed, only what it names cannot
        // be used.
        return admin::fail(name + QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
    }
    return std::nullopt;
}

// An option not given reads as an empty string, the same as one given empty; isSet tells the two
// apart.
QString AdminArgs::value(const QString& option) const
{
    return mValues.value(option);
}

bool AdminArgs::isSet(const QString& option) const
{
    return mValues.contains(option);
}

// The index must be one that parse has made sure of, since at does not allow one past the end.
QString AdminArgs::path(int index) const
{
    return QFileInfo(positional.at(index)).absoluteFilePath();
}

namespace admin {

// Always gives 1, so that a command can refuse with "return admin::fail(...)"; a caller that needs
// another status, such as parse with its 2, ignores the result.
int fail(const QString& message)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
    // Under the journal, standard error is the log already.
    if (qrllog::CurrentTarget() == qrllog::Target::File) {
        qCWarning(lcAdmin).noquote() << qrllog::OneLine(message);
    }
    return 1;
}

void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
}

// The first source present wins: --password-file, then QRL_DB_PASSWORD, then the folder's
// configuration. An option that is given settles it, so an empty or unreadable file yields an
// empty password and the later sources are not tried.
QString password(const AdminArgs& args, const QString& folder)
{
    if (args.isSet(QStringLiteral("password-file"))) {
        QFile f(args.value(QStringLiteral("password-file")));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Only the line's end goes: a space is part of the password as typed, and init-db refuses it.
        QString line = QString::fromUtf8(f.readLine());
        // Takes off either kind of line end, so "abc \r\n" gives "abc " with its space.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        qrllog::AddSecret(line);
        return line;
    }
    const QString env = qEnvironmentVariable("QRL_DB_PASSWORD");
    // A variable that is set but empty counts as not set.
    if (!env.isEmpty()) {
        qrllog::AddSecret(env);
        return env;
    }
    return folder.isEmpty() ? QString() : installconfig::ReadPassword(folder);
}

// Makes control characters readable, so that stored text cannot break a line, shift a column or
// steer the terminal.
QString visible(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        // Doubled so that the result stays unambiguous: a real tab becomes \t, while a typed
        // backslash followed by t becomes \\t.
        case u'\\':
            shown += QStringLiteral("\\\\");
            break;
        case u'\a':
            shown += QStringLiteral("\\a");
            break;
        case u'\t':
            shown += QStringLiteral("\\t");
            break;
        case u'\n':
            shown += QStringLiteral("\\n");
            break;
        case u'\r':
            shown += QStringLiteral("\\r");
            break;
        default:
            // The remaining control characters, 0x7f to 0x9f among them, as two hex digits: an
            // escape character becomes \x1b.
            if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
                shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// Carriage returns become line feeds first, so "\r\n" merely leaves an empty line, which is
// dropped. "A\r\n\r\n B " becomes "A；B".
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

// Nobody is there to press a button, so the text is written out and the request's default answer
// is given, or Ok when it names none. A request without text is told by its title.
MsgResult ConsoleInteraction::message(const MessageRequest& request)
{
    tell(request.text.trimmed().isEmpty() ? request.title : request.text);
    return request.defaultButton.value_or(MsgResult::Ok);
}

int ConsoleInteraction::errorReport(const QString& reportText)
{
    // The report's variables are for the error report window; the line names what failed.
    const QString label = QStringLiteral("例外描述　　　　：");
    // Takes the rest of the line after the label. Without the label the whole report is told, and
    // without a line end after it, the length -1 makes mid run to the end of the text.
    const qsizetype at = reportText.indexOf(label);
    if (at < 0) {
        tell(reportText);
    } else {
        const qsizetype end = reportText.indexOf(QStringLiteral("\r\n"), at);
        tell(reportText.mid(at + label.size(), end < 0 ? -1 : end - at - label.size()));
    }
    return 3;
}

// Replace asks for the folder alone, any other use shares it. The caller must keep the returned
// object while it works on the installation; on null the holders have been listed on standard
// error and the caller has only to stop.
std::unique_ptr<InstallationHold> holdFolder(const QString& command, const QString& folder, Use use)
{
    QList<InstallationHold::Holder> heldBy;
    auto hold = InstallationHold::take(
        folder, use == Use::Replace ? InstallationHold::Mode::Exclusive : InstallationHold::Mode::Shared,
        QStringLiteral("qrl-admin ") + command, &heldBy);
    if (!hold) {
        QStringList who;
        for (const InstallationHold::Holder& h : heldBy) {
            who << QStringLiteral("  ") + h.text();
        }
        fail(QStringLiteral("%1: the installation %2 is in use; nothing was changed. Close these first:\n%3")
                 .arg(command, folder, who.join(QLatin1Char('\n'))));
    }
    return hold;
}

// Errors leave as exceptions here; openFolder turns a QrlError into a message and null.
std::unique_ptr<Database> openChecked(const ConnectionString& cs, Use use)
{
    auto db = Database::open(cs);
    // A damaged file is never written into, nor called up to date.
    if (use != Use::Read) {
        schema::CheckInstalled(*db);
    }
    return db;
}

// Gives a context with the hold and the open database in it, or null after the reason has been
// written, so callers just return 1. The hold is taken before the database is opened, so an
// installation in use is refused without connecting to it.
std::unique_ptr<AppContext> openFolder(const QString& command, const QString& folder, const QString& password,
                                       Use use)
{
    ConnectionString cs = installconfig::ReadConnection(folder);
    cs.password = password;
    // A server may take the password from the user's ~/.pgpass; the file has no other.
    if (password.isEmpty() && cs.engine == Engine::File) {
        fail(command +
             QStringLiteral(": no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
        return nullptr;
    }
    // With ConsoleInteraction in place, what would be a message box becomes a line on standard
    // error headed by the command's name.
    auto ctx = std::make_unique<AppContext>(std::make_unique<SystemClock>(),
                                            std::make_unique<ConsoleInteraction>(command));
    ctx->programFolder = folder;
    ctx->sDatabaseName = cs.engine == Engine::File ? cs.databasePath : cs.server;
    ctx->sConnectionString = cs;
    // Stored in the context, so that the hold lasts as long as the context the command works with.
    ctx->hold = holdFolder(command, folder, use);
    if (!ctx->hold) {
        return nullptr;
    }
    try {
        ctx->dbMain = openChecked(ctx->sConnectionString, use);
    } catch (const QrlError& e) {
        fail(command + QStringLiteral(": ") + e.description());
        return nullptr;
    }
    return ctx;
}

} // namespace admin

namespace {

// An empty or unknown name gives the full list; main has refused unknown names before it comes
// here.
int help(const QString& command = QString())
{
    if (const AdminCommand* cmd = AdminCommand::find(command)) {
        admin::out(usageLine(cmd->usage()));
        return 0;
    }
    admin::out(QStringLiteral("qrl-admin %1: the ticket office's administration tool\nusage:\n")
                   .arg(QStringLiteral(QRL_VERSION_STRING)) +
               AdminCommand::usages().join(QLatin1Char('\n')) +
               QStringLiteral(
                   "\n  qrl-admin help [COMMAND]\n  qrl-admin --version\n"
                   "exit status: 0 done, 1 refused, 2 wrong command line; verify: 3 refunded, 4 unknown"));
    return 0;
}

int runCommand(const AdminCommand& cmd, const QStringList& words)
{
    AdminArgs args;
    // The test is whether there is a status, not whether it is nonzero: the 0 after --help also
    // ends here, and the command does not run.
    if (const std::optional<int> status = cmd.parse(words, args)) {
        return *status;
    }
    // The options stay out of the log: a server's connection text may carry more than it should.
    qCInfo(lcAdmin).noquote() << "qrl-admin" << cmd.name << args.positional.join(QLatin1Char(' '));
    const int status = cmd.run(args);
    qCInfo(lcAdmin).noquote() << "qrl-admin" << cmd.name << "ended with status" << status;
    return status;
}

} // namespace

// The order of the set-up matters: the time zone is pinned before the log is started, and the
// command is looked up before the application object is made, because its needs decide which kind
// is built.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        words << QString::fromLocal8Bit(argv[i]);
    }
    const QString first = words.isEmpty() ? QString() : words.first();
    const AdminCommand* cmd = AdminCommand::find(first);
    // Only a command that draws text builds a GUI application object (fonts and PDF output need Qt Gui,
    // never a display); the others, and the answers about the tool itself, need none.
    // The toolkit's own messages go to the log too, never to a nightly job's mail.
    qrllog::Install(QStringLiteral("qrl-admin"));
    std::unique_ptr<QCoreApplication> app;
    if (cmd && cmd->needs == AdminCommand::Fonts) {
        // A platform chosen in the environment is kept. The variable must be set before the
        // QGuiApplication is built, since the platform plugin is loaded then.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // A write past the file-size limit the process runs under fails as a full disk, told as one, rather
    // than ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // An administrator's command (an upgrade, a copy of a million sales) runs as long as it needs.
    PgDatabase::setWaitLimit(0);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QRL_VERSION_STRING));
    // Called with no words, the usage goes to standard error with status 2; asked for through
    // help, it goes to standard output with 0.
    if (words.isEmpty()) {
        admin::fail(QStringLiteral("usage:\n") + AdminCommand::usages().join(QLatin1Char('\n')) +
                    QStringLiteral("\n  qrl-admin help [COMMAND]"));
        return 2;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        admin::out(QStringLiteral("qrl-admin ") + QStringLiteral(QRL_VERSION_STRING));
        return 0;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // help takes one command name at most, and it must exist: "help verify" is answered, "help
        // verify upgrade" gives 2. Bare help passes an empty name on.
        if (words.size() > 2 || (words.size() == 2 && !AdminCommand::find(words.at(1)))) {
            admin::fail(
                QStringLiteral("help: no command %1; usage:\n").arg(words.mid(1).join(QLatin1Char(' '))) +
                AdminCommand::usages().join(QLatin1Char('\n')));
            return 2;
        }
        return help(words.value(1));
    }
    if (!cmd) {
        admin::fail(QStringLiteral("unknown command %1; usage:\n").arg(first) +
                    AdminCommand::usages().join(QLatin1Char('\n')) +
                    QStringLiteral("\n  qrl-admin help [COMMAND]"));
        return 2;
    }
    return runCommand(*cmd, words.mid(1));
}
