/*
 * Creates, copies and tightens files whose mode follows their folder: 0660 where the folder has
 * its set-group-ID bit, otherwise 0600, also when stat fails. Creation, copying and tightening all
 * use that one rule. A copy goes through creation first, so the target has its final mode before
 * data enters it.
 */
#include "core/DataFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace datafiles {

namespace {

mode_t modeIn(const QString& folder)
{
    struct stat st
    {
    };
    const bool shared =
        ::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & S_ISGID) != 0;
    return shared ? (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) : (S_IRUSR | S_IWUSR);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

QFileDevice::Permissions PermissionsIn(const QString& folder)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (modeIn(folder) & S_IRGRP) {
        p |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    }
    return p;
}

bool Create(const QString& path)
{
    const mode_t mode = modeIn(folderOf(path));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    // The umask may have taken bits the office's group needs.
    const bool ok = ::fchmod(fd, mode) == 0;
    // close and unlink may overwrite errno, so fchmod's value is kept for the caller.
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(QFile::encodeName(path).constData());
        errno = err;
    }
    return ok;
}

bool Copy(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly) || !Create(to)) {
        return false;
    }
    QFile out(to);
    bool ok = out.open(QIODevice::WriteOnly);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end means a read error; ending the loop here keeps it from
        // spinning forever.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush();
    out.close();
    if (!ok) {
        QFile::remove(to);
    }
    return ok;
}

void Restrict(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0 || st.st_uid != ::geteuid()) {
        return;
    }
    // Only taken away: a file the administrator made read-only stays so.
    const mode_t mode = st.st_mode & 0777 & modeIn(folderOf(path));
    // 0644 in a private folder becomes 0600, and 0444 becomes 0400. Set-ID and sticky bits are
    // compared too, so a file carrying them is changed even if its other bits fit.
    if ((st.st_mode & 07777) != mode) {
        ::chmod(name.constData(), mode);
    }
}

} // namespace datafiles
