#include "data/Backup.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/SqliteDatabase.h"
#include "data/modDB.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QDateTime>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace backup {

const QString kServerBackupNote = QStringLiteral(
    "本系統的資料存放在資料庫伺服器上，結束時不備份檔案：\r\n伺服器的資料由伺服器管理者備份（pg_dump 或伺服器的基礎備份）");

QString FileName(const QString& backupPath, const QDate& today)
{
    return backupPath + QStringLiteral("備份資料檔-0") + QString::number(today.dayOfWeek()) + QStringLiteral("-qrl.bak");
}

qint64 SizeInMegabytes(qint64 bytes)
{
    constexpr qint64 mb = 1048576;
    qint64 q = bytes / mb;
    const qint64 twiceRest = (bytes % mb) * 2;
    if (twiceRest > mb || (twiceRest == mb && (q % 2) == 1)) {
        ++q;
    }
    return q;
}

QString DoneMessage(qint64 elapsedSeconds, const QString& fileName, qint64 bytes)
{
    const qint64 minutes = elapsedSeconds / 60;
    const qint64 seconds = elapsedSeconds % 60;
    return QStringLiteral("備份完畢，共使用%1分%2秒\r\n\r\n備份路徑名稱：%3\r\n檔案容量大小：%4MB")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fileName)
        .arg(SizeInMegabytes(bytes));
}

namespace {

struct AdviceFolders
{
    QString programFolder;
    QString backupPath;
    bool set = false;
};

AdviceFolders& adviceFolders()
{
    static AdviceFolders folders;
    return folders;
}

const QString kTempMark = QStringLiteral(".tmp");

} // namespace

QString LatestBackup(const QString& backupPath)
{
    QString latest;
    QDateTime when;
    for (int day = 1; day <= 7; ++day) {
        const QFileInfo info(backupPath + QStringLiteral("備份資料檔-0%1-qrl.bak").arg(day));
        if (info.isFile() && info.size() > 0 && (latest.isEmpty() || info.lastModified() > when)) {
            latest = info.filePath();
            when = info.lastModified();
        }
    }
    return latest;
}

void SetDamageAdvice(const QString& programFolder, const QString& backupPath)
{
    adviceFolders() = AdviceFolders{programFolder, backupPath, true};
}

QString DamageAdvice()
{
    const AdviceFolders& f = adviceFolders();
    if (!f.set) {
        return {};
    }
    const QString latest = LatestBackup(f.backupPath);
    if (latest.isEmpty()) {
        return QStringLiteral("備份資料夾 %1 中沒有備份檔，請洽系統管理員").arg(f.backupPath);
    }
    return QStringLiteral("最近一次的備份：%1（%2 備份）\r\n請系統管理員關閉所有售票程式後，以\r\n"
                          "qrl-admin restore %3 %1\r\n還原資料庫")
        .arg(latest, QFileInfo(latest).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
             f.programFolder);
}

void RemoveLeftovers(const QString& backupPath)
{
    const QDir dir(backupPath);
    const QStringList names =
        dir.entryList({QStringLiteral("備份資料檔-0?-qrl.bak") + kTempMark + QStringLiteral("*")}, QDir::Files);
    for (const QString& name : names) {
        // The copy's process id follows the mark: a copy whose process still runs is left alone.
        QString rest = name.mid(name.indexOf(kTempMark) + kTempMark.size());
        rest = rest.left(rest.indexOf(QLatin1Char('-')) < 0 ? rest.size() : rest.indexOf(QLatin1Char('-')));
        bool isNumber = false;
        const qint64 pid = rest.toLongLong(&isNumber);
        if (isNumber && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) {
            continue;
        }
        QFile::remove(dir.filePath(name));
    }
}

} // namespace backup

namespace {

const QString kSource = QStringLiteral("modDB.Backup");

// A refused access to the target folder or file, told apart from other failures.
class AccessDenied : public QrlError
{
public:
    using QrlError::QrlError;
};

void throwFileError(int err, const QString& what)
{
    const QString text = QStringLiteral("%1：%2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
    if (err == EACCES || err == EPERM || err == EROFS) {
        throw AccessDenied(err, text, kSource);
    }
    throw QrlError(err, text, kSource);
}

sqlite3* fileHandle(Database& source)
{
    auto* file = dynamic_cast<SqliteDatabase*>(&source);
    if (!file) {
        throw QrlError(SQLITE_MISUSE, QStringLiteral("只有資料庫檔案可以備份"), kSource);
    }
    return file->handle();
}

// Copies the open database page by page through SQLite's online backup into a new file that is
// keyed with the same password. Committed sales in the write-ahead log are part of the copy.
void onlineBackup(Database& source, const QString& target, const QString& password)
{
    QFile::remove(target);
    {
        // Probe the folder first, so a refused access reads as such and not as an engine error.
        QFile probe(target);
        if (!probe.open(QIODevice::WriteOnly)) {
            throwFileError(errno ? errno : EIO, target);
        }
        probe.close();
        QFile::remove(target);
    }
    sqlite3* dest = nullptr;
    const QByteArray path = target.toUtf8();
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto closeDest = [&] {
        sqlite3_close_v2(dest);
        dest = nullptr;
    };
    if (rc != SQLITE_OK) {
        closeDest();
        throw QrlError(rc, QString::fromUtf8(sqlite3_errstr(rc)), kSource);
    }
    const QByteArray key = password.toUtf8();
    sqlite3_key(dest, key.constData(), int(key.size()));
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", fileHandle(source), "main");
    if (!b) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(dest));
        rc = sqlite3_errcode(dest);
        closeDest();
        throw QrlError(rc, msg, kSource);
    }
    do {
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(20);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        closeDest();
        QFile::remove(target);
        throw QrlError(rc, msg, kSource);
    }
    // The copy stays a single self-contained file.
    rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    closeDest();
    if (rc != SQLITE_OK) {
        QFile::remove(target);
        throw QrlError(rc, QString::fromUtf8(sqlite3_errstr(rc)), kSource);
    }
    // The copy must open with the same password and pass its own check before it replaces anything.
    const auto check = Database::open(ConnectionString{target, password});
    const QString verdict = check->scalar(QStringLiteral("PRAGMA quick_check")).toString();
    if (verdict != QLatin1String("ok")) {
        QFile::remove(target);
        throw QrlError(SQLITE_CORRUPT, QStringLiteral("備份檔檢查失敗：%1").arg(verdict), kSource);
    }
}

void replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        QFile::remove(from);
        throwFileError(err, to);
    }
}

} // namespace

namespace modDB {

bool Backup(AppContext& ctx, bool /*silent*/)
{
    Interaction& ui = ctx.ui();
    QString fileName;
    QString message;
    bool ok = false;
    ErrorTrap trap(ui, [] { return QStringLiteral("例外程序：\tmodDB.Backup\r\n"); });

    auto refused = [&] {
        message = QStringLiteral("沒有使用權限\r\n\r\n請確認所有庫存操作使用者已離開系統，且資料庫並未使用中");
        ui.message(message, QStringLiteral("備份"), MsgIcon::Warning);
        return false;
    };
    // A refused access is answered with its own message, every other failure goes to the report.
    auto step = [&](const std::function<void()>& fn, bool& denied) {
        denied = false;
        return trap.run([&] {
            try {
                fn();
            } catch (const AccessDenied&) {
                denied = true;
            }
        });
    };

    bool denied = false;
    if (ctx.sConnectionString.engine == Engine::Server) {
        // Nothing of a shared server is copied to one window's folder.
        ui.message(backup::kServerBackupNote, QStringLiteral("備份"), MsgIcon::Information);
        ctx.shared = SharedConnection{};
        ctx.dbMain.reset();
        return true;
    }
    fileName = backup::FileName(ctx.sBackupPath, ctx.clock().today());
    if (!QFileInfo(ctx.sDatabaseName).isFile()) {
        ui.message(QStringLiteral("資料庫檔案路徑不正確"), QStringLiteral("備份"), MsgIcon::Warning);
        ctx.dbMain.reset();
        return false;
    }
    const QDateTime started = ctx.clock().now();
    const QString temp = fileName + QStringLiteral(".tmp");

    if (!step([&] { onlineBackup(ctx.db(), temp, ctx.sConnectionString.password); }, denied)) {
        return false;
    }
    if (denied) {
        return refused();
    }
    // The start-up handle is closed once the copy is taken; the program ends right after.
    if (!trap.run([&] {
            ctx.shared = SharedConnection{};
            ctx.dbMain.reset();
        })) {
        return false;
    }
    if (!step([&] { replaceFile(temp, fileName); }, denied)) {
        return false;
    }
    if (denied) {
        return refused();
    }
    qint64 bytes = 0;
    if (!trap.run([&] {
            const QFileInfo info(fileName);
            if (!info.isFile()) {
                throw QrlError(ENOENT, QStringLiteral("找不到備份檔：%1").arg(fileName), kSource);
            }
            bytes = info.size();
        })) {
        return false;
    }
    ok = !trap.failed();
    const qint64 elapsed = started.secsTo(ctx.clock().now());
    message = backup::DoneMessage(elapsed, fileName, bytes);
    ui.message(message, QStringLiteral("備份"), ok ? MsgIcon::Information : MsgIcon::Warning);
    return ok;
}

} // namespace modDB
