#include "app/modMain.h"

#include "core/Log.h"
#include "core/QrlError.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "data/AppContext.h"
#include "data/Backup.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/IntegrityCheck.h"
#include "data/Schema.h"
#include "data/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace modMain {

QString VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(QRL_VERSION_MAJOR).arg(QRL_VERSION_MINOR).arg(QRL_VERSION_PATCH);
}

QString MainCaption(const QString& databaseName)
{
    return QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：") + VersionText() +
           QStringLiteral(" - 資料庫位置：") + databaseName;
}

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

// The folder the weekday copies go to, as the settings name it at this start.
QString backupFolder(const QString& programFolder)
{
    return withSeparator(Settings::backupPath().isEmpty() ? programFolder : Settings::backupPath());
}

// Start-up refused because an administrator's command is replacing or rebuilding the database.
constexpr int kHeldByAdmin = 3040;
constexpr int kNoPassword = 3031;
// The file engine's number for a file it cannot open, here one that is not there.
constexpr int kMissingFile = 14;

// Whether the format setting names a stored format. A file that cannot be read there is no missing
// format: the check of the whole file tells the clerk about it.
bool formatStored(AppContext& ctx)
{
    try {
        return ctx.dbMain
                   ->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "HeadLabelFormat" WHERE "LabelID" = ?)"),
                            {ctx.strLabelID})
                   .toLongLong() > 0;
    } catch (const QrlError&) {
        return true;
    }
}

} // namespace

void SystemInitial(AppContext& ctx, const QString& programFolder)
{
    const QString folder = QDir::toNativeSeparators(QDir(programFolder).absolutePath());
    ctx.programFolder = folder;
    const ConnectionString cs = installconfig::ReadConnection(folder);
    ctx.sDatabaseName = cs.engine == Engine::File ? cs.databasePath : cs.server;
    // A server may take the password from the user's ~/.pgpass; the file has no other.
    if (cs.password.isEmpty() && cs.engine == Engine::File) {
        throw QrlError(kNoPassword,
                       QStringLiteral("找不到資料庫密碼設定：%1 的 [Database] Password")
                           .arg(installconfig::ConfigPath(folder)),
                       QStringLiteral("modMain.SystemInitial"));
    }
    ctx.sConnectionString = cs;
    // A damaged file is told with the last backup and how to restore it, from the first check on.
    backup::SetDamageAdvice(folder, backupFolder(folder));
    // Held for the whole run, so that the admin tool sees the database is in use.
    QList<InstallationHold::Holder> heldBy;
    ctx.hold = InstallationHold::take(folder, InstallationHold::Mode::Shared, QStringLiteral("qrl"), &heldBy);
    if (!ctx.hold) {
        QStringList who;
        for (const InstallationHold::Holder& h : heldBy) {
            who << h.text();
        }
        throw QrlError(kHeldByAdmin,
                       QStringLiteral("系統管理員正在更換或升級資料庫，請等作業完成後再開啟程式（%1）：%2")
                           .arg(who.join(QStringLiteral("；")), ctx.sDatabaseName),
                       QStringLiteral("modMain.SystemInitial"));
    }
    ctx.dbMain = Database::open(ctx.sConnectionString);
    if (cs.engine == Engine::Server) {
        ctx.sDatabaseName = ctx.dbMain->path();
    }
    // An empty file or one without the program's tables is not taken for the database. The engine's
    // check of the whole file runs beside the program, so that a long history does not hold up the
    // start: the pages read meanwhile are each checked by the cipher, and no commit is made before
    // the check has found the file whole.
    schema::CheckTables(*ctx.dbMain);
    if (auto* file = dynamic_cast<SqliteDatabase*>(ctx.dbMain.get())) {
        ctx.startupCheck = std::make_shared<IntegrityCheck>(ctx.sConnectionString);
        file->guardCommitsWith(ctx.startupCheck);
    }
    // A database of another form is told before anyone can sell on it.
    schema::CheckLevel(*ctx.dbMain, folder);

    const QString title = QStringLiteral("系統初始化");
    ctx.sLocalStationID = Settings::localStationID();
    if (ctx.sLocalStationID.isEmpty()) {
        ctx.ui().message(QStringLiteral("載入預設值發生錯誤\r\n\r\n「本地車站代碼」尚未設定，請先至【系統系統"
                                        "】中設定「本地車站代碼」"),
                         title, MsgIcon::Warning);
    }
    ctx.sBackupPath = Settings::backupPath();
    if (ctx.sBackupPath.isEmpty()) {
        ctx.sBackupPath = folder;
    }
    // The backup's file name is appended to the folder, so it must end in a separator.
    ctx.sBackupPath = withSeparator(ctx.sBackupPath);
    // What a copy killed at the last exit left behind.
    backup::RemoveLeftovers(ctx.sBackupPath);
    ctx.strLabelID = Settings::ticketFormatID();
    if (ctx.strLabelID.isEmpty()) {
        ctx.ui().message(QStringLiteral("載入預設值發生錯誤\r\n\r\n尚未設定車票列印格式，請先至【車票格式設定"
                                        "】設定車票格式後，再至【系統設定】指定預設的車票列印格式"),
                         title, MsgIcon::Warning);
    } else if (!formatStored(ctx)) {
        // A format deleted in the designer, or a code typed in the settings that names none: every sale
        // would be stored without a ticket.
        ctx.ui().message(
            QStringLiteral("載入預設值發生錯誤\r\n\r\n預設的車票列印格式「") + ctx.strLabelID +
                QStringLiteral(
                    "」不存在，請先至【車票格式設定】設定車票格式後，再至【系統設定】指定預設的車票列印格式"),
            title, MsgIcon::Warning);
    }
}

QString StartUpRefusal(const AppContext& ctx, const QrlError& e)
{
    const QString where = ctx.sDatabaseName.isEmpty()
                              ? QDir(ctx.programFolder).filePath(QStringLiteral("qrl.mdb"))
                              : ctx.sDatabaseName;
    // A file that is missing, empty, damaged, cut short or does not open with the password: a checked
    // backup puts it right. Other refusals say themselves what to do.
    const bool restorable = ctx.sConnectionString.engine == Engine::File &&
                            (e.kind() == QrlError::Kind::Damaged || e.number() == kMissingFile);
    QStringList lines = e.description().split(QStringLiteral("\r\n"));
    if (restorable) {
        // The damage advice that follows is laid out below.
        lines = lines.mid(0, 1);
    }
    if (!where.isEmpty() && lines.front().endsWith(QStringLiteral("：") + where)) {
        lines.front().chop(where.size() + 1);
    }
    QString reason = lines.join(QStringLiteral("\r\n"));
    if (!ctx.sConnectionString.password.isEmpty()) {
        reason.replace(ctx.sConnectionString.password, QStringLiteral("******"));
    }
    QString text = QStringLiteral("無法開啟資料庫，程式即將結束。\r\n\r\n") + reason + QStringLiteral("\r\n");
    text += (ctx.sConnectionString.engine == Engine::Server ? QStringLiteral("資料庫伺服器：")
                                                            : QStringLiteral("資料庫檔案：")) +
            where + QStringLiteral("\r\n");
    if (restorable) {
        const QString folder = backupFolder(ctx.programFolder);
        const QString latest = backup::LatestBackup(folder);
        text += latest.isEmpty()
                    ? QStringLiteral("最近一次的備份：備份資料夾 %1 中沒有備份檔\r\n").arg(folder)
                    : QStringLiteral("最近一次的備份：%1（%2 備份）\r\n")
                          .arg(latest,
                               QFileInfo(latest).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
        text +=
            QStringLiteral("還原的方法：請系統管理員關閉所有售票程式後，執行\r\nqrl-admin restore %1 %2\r\n")
                .arg(ctx.programFolder, latest.isEmpty() ? QStringLiteral("備份檔") : latest);
    }
    return text + QStringLiteral("（錯誤編號 %1）").arg(e.number());
}

QString StartUpCheckRefusal(AppContext& ctx)
{
    if (!ctx.startupCheck || ctx.startupCheck->verdict().isEmpty()) {
        return {};
    }
    return StartUpRefusal(ctx, schema::DamagedError(ctx.sDatabaseName));
}

bool StartUp(AppContext& ctx, const QString& programFolder)
{
    try {
        SystemInitial(ctx, programFolder);
        return true;
    } catch (const QrlError& e) {
        ctx.startupCheck.reset();
        ctx.dbMain.reset();
        ctx.hold.reset();
        const QString refusal = StartUpRefusal(ctx, e);
        qCCritical(lcStart).noquote()
            << QStringLiteral("start refused (%1, error %2):").arg(e.source()).arg(e.number())
            << qrllog::OneLine(refusal);
        ctx.ui().message(refusal, QStringLiteral("系統初始化"), MsgIcon::Critical);
        return false;
    }
}

} // namespace modMain
