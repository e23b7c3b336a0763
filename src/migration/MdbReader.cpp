#include "migration/MdbReader.h"

#include "core/QrlError.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mdbimport {

namespace {

const QString kSource = QStringLiteral("mdbimport");

// The files of the import being written, held as plain bytes for RemoveTemporaryFiles in a signal handler.
constexpr size_t kPathBytes = 4096;
constexpr const char* kSuffixes[] = {"", "-wal", "-shm", "-journal"};
char gPartial[std::size(kSuffixes)][kPathBytes + 16];
volatile std::sig_atomic_t gArmed = 0;
// The reading child while it runs, so that an interrupted import ends it before removing its files:
// left running, it would still write (a new journal beside the removed file) after the importer is gone.
volatile pid_t gReader = 0;

// The reading child told to end, or left alone by the importing process: the new file goes with it.
extern "C" void endChild(int)
{
    RemoveTemporaryFiles();
    ::_exit(5);
}

QString signalText(int sig)
{
    const char* abbrev = sigabbrev_np(sig);
    const char* description = sigdescr_np(sig);
    return QStringLiteral("signal %1%2 (%3)")
        .arg(abbrev ? QStringLiteral("SIG") : QString(),
             abbrev ? QString::fromLatin1(abbrev) : QString::number(sig),
             description ? QString::fromLatin1(description) : QStringLiteral("unknown"));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, n);
    }
}

} // namespace

void ArmRemoval(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (size_t(bytes.size()) >= kPathBytes) {
        return;
    }
    for (size_t i = 0; i < std::size(kSuffixes); ++i) {
        std::snprintf(gPartial[i], sizeof gPartial[i], "%s%s", bytes.constData(), kSuffixes[i]);
    }
    gArmed = 1;
}

void RemoveDatabaseFiles(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

void DisarmRemoval()
{
    gArmed = 0;
}

void RemoveTemporaryFiles() noexcept
{
    if (!gArmed) {
        return;
    }
    if (const pid_t reader = gReader; reader > 0) {
        ::kill(reader, SIGKILL);
        while (::waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (const char* path : gPartial) {
        ::unlink(path);
    }
}

Result ReadInChild(const QString& oldFile, const std::function<Result()>& work)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        throw QrlError(75,
                       QStringLiteral("cannot start the reader of the old file: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))),
                       kSource);
    }
    const pid_t parent = ::getpid();
    // Signals wait until the reader is known, so an interrupt that comes with the fork still ends it.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t child = ::fork();
    const int error = errno;
    if (child > 0) {
        gReader = child;
    }
    if (child != 0) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        throw QrlError(75,
                       QStringLiteral("cannot start the reader of the old file: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(error))),
                       kSource);
    }
    if (child == 0) {
        // The child ends with the importing process, and never returns into its caller's code.
        ::close(channel[0]);
        // The Jet reader writes its own complaints about a damaged file to the terminal; the
        // import tells what they mean in its report.
        if (const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC); quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::close(quiet);
        }
        std::signal(SIGTERM, endChild);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (::getppid() != parent) {
            ::_exit(3);
        }
        QByteArray report;
        try {
            report = EncodeReport(work());
        } catch (const QrlError& e) {
            report = EncodeReport(e);
        } catch (const std::exception& e) {
            report = EncodeReport(QrlError(3078, QString::fromLocal8Bit(e.what()), kSource));
        }
        ::_exit(writeAll(channel[1], report) ? 0 : 4);
    }
    ::close(channel[1]);
    const QByteArray report = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    gReader = 0;
    if (WIFSIGNALED(status)) {
        throw QrlError(13,
                       QStringLiteral("%1: the file is damaged: the Jet reader stopped with %2 while reading "
                                      "it; nothing was written (compact and repair it in Access, then import "
                                      "again)")
                           .arg(oldFile, signalText(WTERMSIG(status))),
                       kSource);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw QrlError(3078,
                       QStringLiteral("the reader of the old file ended with status %1; nothing was written")
                           .arg(WIFEXITED(status) ? WEXITSTATUS(status) : status),
                       kSource);
    }
    return DecodeReport(report);
}

} // namespace mdbimport
