#include "data/Backup.h"

#include "core/DataFiles.h"
#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Log.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/EngineErrors.h"
#include "data/FileCipher.h"
#include "data/SqliteDatabase.h"
#include "data/modDB.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

namespace backup {

const QString kServerBackupNote =
    QStringLiteral("本系統的資料存放在資料庫伺服器上，結束時不備份檔案：\r\n伺服器的資料由伺服器管理者備份（p"
                   "g_dump 或伺服器的基礎備份）");

QString FileName(const QString& backupPath, const QDate& today)
{
    return backupPath + QStringLiteral("備份資料檔-0") + QString::number(today.dayOfWeek()) +
           QStringLiteral("-qrl.bak");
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
    adviceFolders() = AdviceFolders{programFolder, backupPath, !programFolder.isEmpty()};
}

QString DamageAdvice()
{
    const AdviceFolders& f = adviceFolders();
    if (!f.set) {
        return {};
    }
    const QString latest = LatestBackup(f.backupPath);
    if (latest.isEmpty()) {
        return QStringLiteral("備份資料夾 %1 中沒有備份檔；系統管理員可以\r\nqrl-admin restore %2 備份檔\r\n"
                              "由其他的備份還原資料庫")
            .arg(f.backupPath, f.programFolder);
    }
    return QStringLiteral("最近一次的備份：%1（%2 備份）\r\n請系統管理員關閉所有售票程式後，以\r\n"
                          "qrl-admin restore %3 %1\r\n還原資料庫")
        .arg(latest, QFileInfo(latest).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
             f.programFolder);
}

void RemoveLeftovers(const QString& backupPath)
{
    const QDir dir(backupPath);
    const QStringList names = dir.entryList(
        {QStringLiteral("備份資料檔-0?-qrl.bak") + kTempMark + QStringLiteral("*")}, QDir::Files);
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

// The clerk's words for a refused file operation; the system's own text only for the rare others.
QString fileErrorText(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁碟空間已滿");
    case EACCES:
    case EPERM:
        return QStringLiteral("沒有寫入的權限");
    case EROFS:
        return QStringLiteral("磁碟為唯讀");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("備份資料夾不存在");
    case EISDIR:
        return QStringLiteral("該名稱已是一個資料夾");
    case EIO:
        return QStringLiteral("磁碟讀寫錯誤");
    default:
        return QStringLiteral("檔案作業失敗（%1）").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

void throwFileError(int err, const QString& what)
{
    const QString text = QStringLiteral("%1：%2").arg(what, fileErrorText(err));
    if (err == EACCES || err == EPERM || err == EROFS) {
        throw AccessDenied(err, text, kSource);
    }
    throw QrlError(err, text, kSource);
}

SqliteDatabase& sourceFile(Database& source)
{
    auto* file = dynamic_cast<SqliteDatabase*>(&source);
    if (!file) {
        throw QrlError(SQLITE_MISUSE, QStringLiteral("只有資料庫檔案可以備份"), kSource);
    }
    return *file;
}

QrlError damagedSource(Database& source)
{
    const QString advice = backup::DamageAdvice();
    return QrlError(SQLITE_CORRUPT,
                    QStringLiteral("資料庫檔案已損壞，沒有備份：%1").arg(source.path()) +
                        (advice.isEmpty() ? QString() : QStringLiteral("\r\n") + advice),
                    kSource, QrlError::Kind::Damaged);
}

// The user cancelled the copy.
struct Cancelled
{
};

// Copies the open database in one pass through SQLite's online backup into a new file keyed with the
// same password. The source holds one read transaction for the whole copy, so other programs go on
// writing meanwhile and the copy is the state at its start (committed sales in the write-ahead log
// included), never begun again.
// `shownName` is the backup file the clerk is told of; `target` the temporary copy made first.
void onlineBackup(Database& source, const QString& target, const QString& shownName, const QString& password,
                  Progress& progress)
{
    QFile::remove(target);
    // Made first with the permissions of the office's data, so a refused access reads as such and
    // not as an engine error, and the copy is never readable by others, whatever the umask.
    if (!datafiles::Create(target)) {
        throwFileError(errno ? errno : EIO, shownName);
    }
    sqlite3* dest = nullptr;
    const QByteArray path = target.toUtf8();
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const auto closeDest = [&] {
        sqlite3_close_v2(dest);
        dest = nullptr;
    };
    const auto failWith = [&](int code, const QString& msg) {
        closeDest();
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        throw QrlError(code, msg, kSource,
                       (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB
                           ? QrlError::Kind::Damaged
                           : QrlError::Kind::Other);
    };
    if (rc != SQLITE_OK) {
        failWith(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    // The copy is keyed as the file is, its salt included, and made page for page, so it has the
    // file's pages and cipher settings and opens with the same password.
    const int pageSize = std::max(512, source.scalar(QStringLiteral("PRAGMA page_size")).toInt());
    rc = filecipher::Apply(dest, sourceFile(source).keySpec(), pageSize);
    if (rc != SQLITE_OK) {
        failWith(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errmsg(dest))));
    }
    // The copy is one self-contained file that also opens from read-only media.
    sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);

    Transaction reading(source);
    source.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", sourceFile(source).handle(), "main");
    if (!b) {
        const int code = sqlite3_errcode(dest);
        failWith(code, engineerrors::clerkText(code, QString::fromUtf8(sqlite3_errmsg(dest))));
    }
    // A quarter of a megabyte a step, whatever the pages, so progress and cancelling come as often.
    const int pagesPerStep = std::max(1, 256 * 1024 / pageSize);
    bool cancelled = false;
    do {
        rc = sqlite3_backup_step(b, pagesPerStep);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(20);
        }
        const int total = sqlite3_backup_pagecount(b);
        if ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) &&
            !progress.update(total - sqlite3_backup_remaining(b), total)) {
            cancelled = true;
            break;
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (cancelled) {
        closeDest();
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        throw Cancelled{};
    }
    if (rc != SQLITE_DONE) {
        // The engine says little about a page it cannot read: its own check tells damage apart.
        QStringList problems;
        try {
            problems = source.integrityProblems(true);
        } catch (const QrlError& e) {
            problems << e.description();
        }
        if (!problems.isEmpty()) {
            closeDest();
            QFile::remove(target);
            QFile::remove(target + QStringLiteral("-journal"));
            throw damagedSource(source);
        }
        failWith(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        failWith(rc, engineerrors::clerkText(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    closeDest();
    // The copy must open with the same password and pass its own check before it replaces anything:
    // a damaged file is never copied over a good one.
    QStringList problems;
    try {
        const auto check = Database::open(ConnectionString{target, password}, Database::OpenMode::ReadOnly);
        problems = check->integrityProblems(true);
    } catch (const QrlError& e) {
        problems << e.description();
    }
    if (!problems.isEmpty()) {
        QFile::remove(target);
        throw damagedSource(source);
    }
}

// Sales and tables of a backup; nothing when it cannot be opened with the password.
struct Holding
{
    qint64 sales = 0;
    int tables = 0;
};

std::optional<Holding> holding(const QString& file, const QString& password)
{
    try {
        const auto db = Database::open(ConnectionString{file, password}, Database::OpenMode::ReadOnly);
        Holding h;
        h.tables = int(db->tableNames().size());
        h.sales = db->hasTable(QStringLiteral("O_售票紀錄"))
                      ? db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toLongLong()
                      : 0;
        return h;
    } catch (const QrlError&) {
        return std::nullopt;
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

namespace {

// Every backup leaves its line in the log: the end with its size and time, or that it failed and why.
class BackupLog
{
  public:
    explicit BackupLog(const QString& fileName) : mFileName(fileName)
    {
        qCInfo(lcBackup).noquote() << "backup started:" << fileName;
    }
    ~BackupLog()
    {
        if (!mDone) {
            qCWarning(lcBackup).noquote()
                << "backup failed:" << mFileName
                << (mWhy.isEmpty() ? QStringLiteral("(see the error report above)") : qrllog::OneLine(mWhy));
        }
    }
    BackupLog(const BackupLog&) = delete;
    BackupLog& operator=(const BackupLog&) = delete;
    void why(const QString& text) { mWhy = text; }
    void done(qint64 bytes, qint64 seconds)
    {
        mDone = true;
        qCInfo(lcBackup).noquote()
            << QStringLiteral("backup done: %1, %2 bytes in %3 s").arg(mFileName).arg(bytes).arg(seconds);
    }

  private:
    QString mFileName;
    QString mWhy;
    bool mDone = false;
};

} // namespace

bool Backup(AppContext& ctx, bool /*silent*/)
{
    Interaction& ui = ctx.ui();
    const QString title = QStringLiteral("備份");
    ErrorTrap trap(ui, [] { return QStringLiteral("例外程序：\tmodDB.Backup\r\n"); });

    std::optional<BackupLog> log;
    const auto refused = [&] {
        if (log) {
            log->why(QStringLiteral("access refused"));
        }
        ui.message(
            QStringLiteral("沒有使用權限\r\n\r\n請確認所有庫存操作使用者已離開系統，且資料庫並未使用中"),
            title, MsgIcon::Warning);
        return false;
    };
    // A backup that did not happen is never reported as done.
    const auto notDone = [&](const QString& why) {
        if (log) {
            log->why(why);
        }
        ui.message(QStringLiteral("備份沒有完成\r\n\r\n") + why, title, MsgIcon::Warning);
        return false;
    };
    QString lastFailure;
    // A refused access is answered with its own message, a cancel ends the backup, every other
    // failure goes to the report.
    bool denied = false;
    bool cancelled = false;
    const auto step = [&](const std::function<void()>& fn) {
        denied = false;
        return trap.run([&] {
            try {
                fn();
            } catch (const AccessDenied&) {
                denied = true;
            } catch (const Cancelled&) {
                cancelled = true;
            } catch (const QrlError& e) {
                lastFailure = e.description();
                throw;
            }
        });
    };

    if (ctx.sConnectionString.engine == Engine::Server) {
        // Nothing of a shared server is copied to one window's folder.
        qCInfo(lcBackup) << "no backup: the data is on a server";
        ui.message(backup::kServerBackupNote, title, MsgIcon::Information);
        ctx.shared = SharedConnection{};
        ctx.dbMain.reset();
        return true;
    }
    const QString fileName = backup::FileName(ctx.sBackupPath, ctx.clock().today());
    log.emplace(fileName);
    if (!ctx.dbMain) {
        log->why(QStringLiteral("no open database %1").arg(ctx.sDatabaseName));
        ui.message(QStringLiteral("資料庫檔案路徑不正確"), title, MsgIcon::Warning);
        return false;
    }
    // The copy is taken from the open database, also when its path no longer names it: then the
    // copy is all that is left of the day's sales.
    const auto* open = dynamic_cast<const SqliteDatabase*>(ctx.dbMain.get());
    const bool pathLost = open && !open->stillAtItsPath();
    const QDateTime started = ctx.clock().now();
    // The process id marks whose copy it is, so a start-up only clears those of ended programs.
    const QString temp =
        fileName + QStringLiteral(".tmp") + QString::number(QCoreApplication::applicationPid());

    {
        const auto progress = ui.progress(title, QStringLiteral("正在備份資料庫，請稍候…"));
        if (!step(
                [&] { onlineBackup(ctx.db(), temp, fileName, ctx.sConnectionString.password, *progress); })) {
            return false;
        }
    }
    if (denied) {
        return refused();
    }
    if (cancelled) {
        return notDone(QStringLiteral("備份已取消，原有的備份檔沒有變更"));
    }
    if (trap.lastIgnored()) {
        QFile::remove(temp);
        return notDone(lastFailure);
    }
    // A copy that holds less than the weekday's copy does not replace it unasked.
    if (QFileInfo(fileName).isFile()) {
        const std::optional<Holding> before = holding(fileName, ctx.sConnectionString.password);
        const std::optional<Holding> after = holding(temp, ctx.sConnectionString.password);
        if (before && after && (after->sales < before->sales || after->tables < before->tables)) {
            const MsgResult answer = ui.message(
                QStringLiteral("新的備份比原有的備份少：\r\n\r\n原有備份：%1 筆售票紀錄、%2 個資料表\r\n"
                               "新的備份：%3 筆售票紀錄、%4 個資料表\r\n\r\n是否仍要以新的備份取代 %5？")
                    .arg(before->sales)
                    .arg(before->tables)
                    .arg(after->sales)
                    .arg(after->tables)
                    .arg(fileName),
                title, MsgIcon::Question, MsgButtons::YesNo, MsgResult::No);
            if (answer != MsgResult::Yes) {
                QFile::remove(temp);
                return notDone(QStringLiteral("原有的備份 %1 保留不變").arg(fileName));
            }
        }
    }
    // The start-up handle is closed once the copy is taken; the program ends right after.
    if (!trap.run([&] {
            ctx.shared = SharedConnection{};
            ctx.dbMain.reset();
        })) {
        QFile::remove(temp);
        return false;
    }
    if (!step([&] { replaceFile(temp, fileName); })) {
        QFile::remove(temp);
        return false;
    }
    if (denied) {
        return refused();
    }
    if (trap.lastIgnored()) {
        QFile::remove(temp);
        return notDone(lastFailure);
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
    // The copy is in place: a step that failed and was retried to success does not make it less done.
    const bool ok = !trap.lastIgnored();
    const qint64 elapsed = started.secsTo(ctx.clock().now());
    if (ok) {
        log->done(bytes, elapsed);
    } else {
        log->why(QStringLiteral("a step was ignored after its error report"));
    }
    QString done = backup::DoneMessage(elapsed, fileName, bytes);
    if (pathLost) {
        done += QStringLiteral(
                    "\r\n\r\n資料庫檔案 %1 已在程式開啟之後被刪除或被取代；這份備份是程式開啟中的資料庫。\r\n"
                    "請系統管理員確認後，以\r\nqrl-admin restore %2 %3\r\n放回這份備份")
                    .arg(ctx.sDatabaseName, ctx.programFolder, fileName);
    }
    ui.message(done, title, ok && !pathLost ? MsgIcon::Information : MsgIcon::Warning);
    return ok;
}

} // namespace modDB
