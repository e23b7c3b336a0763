#include "data/InstallationHold.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("qrl.lock");
// Holders' notes: the lock file's name, a dot, and the holder's host, pid and a number of its own.
const QString kNotePrefix = kLockName + QLatin1Char('.');
const QString kUnfinished = QStringLiteral(".new");

QString userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid())) {
        return QString::fromLocal8Bit(pw->pw_name);
    }
    return QString::number(::geteuid());
}

// The lock and the notes hold no data of the office; everyone who runs the program there opens them.
constexpr mode_t kReadableByAll = 0644;

int openLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, kReadableByAll);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        // Made by another user: a shared or exclusive hold needs no write access.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd >= 0) {
        ::fchmod(fd, kReadableByAll);
    }
    return fd;
}

InstallationHold::Holder parseNote(const QByteArray& bytes)
{
    const QStringList f = QString::fromUtf8(bytes).trimmed().split(QLatin1Char('\t'));
    InstallationHold::Holder h;
    h.program = f.value(0);
    h.pid = f.value(1).toLongLong();
    h.user = f.value(2);
    h.host = f.value(3);
    h.since = QDateTime::fromString(f.value(4), Qt::ISODate);
    h.exclusive = f.value(5) == QLatin1String("exclusive");
    return h;
}

} // namespace

QString InstallationHold::Holder::text() const
{
    if (pid == 0) {
        return QStringLiteral("a program that has not yet written who it is");
    }
    return QStringLiteral("%1 (pid %2, user %3, host %4, since %5)")
        .arg(program.isEmpty() ? QStringLiteral("?") : program)
        .arg(pid)
        .arg(user, host, since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString InstallationHold::lockFile(const QString& folder)
{
    return QDir(folder).filePath(kLockName);
}

QList<InstallationHold::Holder> InstallationHold::holders(const QString& folder)
{
    QList<Holder> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({kNotePrefix + QStringLiteral("*")}, QDir::Files, QDir::Name)) {
        if (name.endsWith(kUnfinished)) {
            continue;
        }
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A note is put in place already locked by its holder: one that is free belongs to an ended one.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
            continue;
        }
        QByteArray bytes(1024, '\0');
        const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        ::close(fd);
        bytes.truncate(n > 0 ? int(n) : 0);
        found << parseNote(bytes);
    }
    return found;
}

std::unique_ptr<InstallationHold> InstallationHold::take(const QString& folder, Mode mode,
                                                         const QString& program, QList<Holder>* heldBy)
{
    std::unique_ptr<InstallationHold> hold(new InstallationHold);
    static std::atomic<int> counter{0};
    const QString host = QSysInfo::machineHostName();
    const qint64 pid = QCoreApplication::applicationPid();
    hold->mNotePath =
        QDir(folder).filePath(kNotePrefix + QStringLiteral("%1.%2.%3").arg(host).arg(pid).arg(++counter));

    // The note first, locked before it takes its name, so that whoever is refused by the lock finds it.
    const QString unfinished = hold->mNotePath + kUnfinished;
    const QByteArray unfinishedName = QFile::encodeName(unfinished);
    hold->mNote =
        ::open(unfinishedName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kReadableByAll);
    if (hold->mNote >= 0) {
        ::fchmod(hold->mNote, kReadableByAll);
        ::flock(hold->mNote, LOCK_EX);
        const QByteArray line =
            QStringList{program,
                        QString::number(pid),
                        userName(),
                        host,
                        QDateTime::currentDateTime().toString(Qt::ISODate),
                        mode == Mode::Exclusive ? QStringLiteral("exclusive") : QStringLiteral("shared")}
                .join(QLatin1Char('\t'))
                .toUtf8() +
            '\n';
        if (::write(hold->mNote, line.constData(), size_t(line.size())) != ssize_t(line.size()) ||
            ::rename(unfinishedName.constData(), QFile::encodeName(hold->mNotePath).constData()) != 0) {
            ::unlink(unfinishedName.constData());
            ::close(hold->mNote);
            hold->mNote = -1;
        }
    }
    hold->mLock = openLock(lockFile(folder));
    if (hold->mLock < 0) {
        return hold;
    }
    if (::flock(hold->mLock, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        hold.reset();
        if (heldBy) {
            *heldBy = holders(folder);
            // A holder that has not yet written its note is still a holder.
            if (heldBy->isEmpty()) {
                heldBy->append(Holder{QStringLiteral("?"), 0, {}, {}, {}, false});
            }
        }
        return nullptr;
    }
    return hold;
}

InstallationHold::~InstallationHold()
{
    if (mNote >= 0) {
        ::unlink(QFile::encodeName(mNotePath).constData());
        ::close(mNote);
    }
    if (mLock >= 0) {
        ::close(mLock);
    }
}
