/*
 * Turns each message that Qt hands over into one line, masks the registered secrets in it and
 * writes it to standard error for the journal or appends it to a file rotated by size. Install
 * settles the program name and the target first and registers the handler last; from then on Qt
 * calls the handler. Install, the handler, AddSecret and Masked share one state under its mutex. A
 * secret is masked only in messages that come after its AddSecret.
 */
#include "core/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStart, "qrl.start")
Q_LOGGING_CATEGORY(lcError, "qrl.error")
Q_LOGGING_CATEGORY(lcSave, "qrl.save")
Q_LOGGING_CATEGORY(lcBackup, "qrl.backup")
Q_LOGGING_CATEGORY(lcAdmin, "qrl.admin")

namespace qrllog {

namespace {

struct State
{
    QMutex mutex;
    QString program;
    Target target = Target::File;
    QStringList secrets;
};

State& state()
{
    // Built on first use, so a call from another static's initialiser, before main, finds it
    // ready.
    static State s;
    return s;
}

// systemd names the stream it reads as "device:inode" in JOURNAL_STREAM; a process whose standard error
// is that stream writes to the journal by writing there.
bool stderrIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const QList<QByteArray> parts = stream.split(':');
    // An unset variable does not split into two parts, so the log goes to the file.
    if (parts.size() != 2) {
        return false;
    }
    struct stat st
    {
    };
    if (fstat(STDERR_FILENO, &st) != 0) {
        return false;
    }
    // The variable is inherited, so its presence alone proves nothing: a process whose standard
    // error was redirected to a file still has it, but the device and inode differ.
    return parts[0].toULongLong() == quint64(st.st_dev) && parts[1].toULongLong() == quint64(st.st_ino);
}

// The journal's priority of a message (sd-daemon's prefixes).
const char* priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "<7>";
    case QtInfoMsg:
        return "<6>";
    case QtWarningMsg:
        return "<4>";
    case QtCriticalMsg:
        return "<3>";
    case QtFatalMsg:
        return "<2>";
    }
    return "<6>";
}

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

void rotate(const QString& path)
{
    if (QFileInfo(path).size() < MaxFileBytes) {
        return;
    }
    QFile::remove(path + QStringLiteral(".%1").arg(KeptFiles));
    for (int i = KeptFiles - 1; i >= 1; --i) {
        QFile::rename(path + QStringLiteral(".%1").arg(i), path + QStringLiteral(".%1").arg(i + 1));
    }
    QFile::rename(path, path + QStringLiteral(".1"));
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    // Held until the line is written, so two threads neither mix their lines nor rotate at once.
    // QMutex is not recursive: calling Masked from here would lock it again and hang, hence the
    // separate loop below.
    const QMutexLocker lock(&s.mutex);
    QString text = OneLine(message);
    for (const QString& secret : std::as_const(s.secrets)) {
        text.replace(secret, QStringLiteral("******"));
    }
    const QString category = QString::fromUtf8(context.category ? context.category : "default");
    if (s.target == Target::Journal) {
        const QByteArray line = QByteArray(priority(type)) + category.toUtf8() + ": " + text.toUtf8() + '\n';
        // Written by length and not as a format, so a "%" in a message stays plain text.
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    } else {
        const QString path = FilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        rotate(path);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // What the log holds is the office's own: its user alone reads it.
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The message goes in with the last arg call, which fills %4 to %6 together: a "%1"
            // inside it is not taken for a placeholder.
            const QString line = QStringLiteral("%1 %2[%3] %4 %5: %6\n")
                                     .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), s.program)
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(category, QString::fromLatin1(typeName(type)), text);
            f.write(line.toUtf8());
        }
    }
    // Comes after both branches, when the stream is flushed or the file closed, so the fatal line
    // is stored before the process ends.
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

void Install(const QString& program)
{
    {
        State& s = state();
        const QMutexLocker lock(&s.mutex);
        s.program = program;
        s.target = stderrIsJournal() ? Target::Journal : Target::File;
    }
    // Every message of the program's own categories is kept, its debug lines too.
    QLoggingCategory::setFilterRules(QStringLiteral("qrl.*.debug=true"));
    // Comes after the state is set, so the first message handled finds its program name and
    // target.
    qInstallMessageHandler(handler);
}

Target CurrentTarget()
{
    return state().target;
}

QString FilePath()
{
    // A relative path counts as unset, or the log's place would depend on the working directory.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    }
    return QDir(base).filePath(QStringLiteral("qrl/qrl.log"));
}

void AddSecret(const QString& secret)
{
    // A secret too short to mask safely is not one that an installation writes.
    if (secret.size() < 4) {
        return;
    }
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    if (!s.secrets.contains(secret)) {
        s.secrets << secret;
    }
}

QString Masked(const QString& text)
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    QString out = text;
    for (const QString& secret : std::as_const(s.secrets)) {
        out.replace(secret, QStringLiteral("******"));
    }
    return out;
}

QString OneLine(const QString& text)
{
    // A "\r\n" becomes two breaks and leaves an empty line, which is dropped: "a\r\n b" gives "a |
    // b". Blank text gives an empty string.
    QStringList lines;
    for (const QString& line :
         QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines.join(QStringLiteral(" | "));
}

} // namespace qrllog
