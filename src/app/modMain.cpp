#include "app/modMain.h"

#include "core/QrlError.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "data/AppContext.h"
#include "data/Backup.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"

#include <QDir>

namespace modMain {

QString VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(QRL_VERSION_MAJOR).arg(QRL_VERSION_MINOR).arg(QRL_VERSION_PATCH);
}

QString MainCaption(const QString& databaseName)
{
    return QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：") + VersionText() + QStringLiteral(" - 資料庫位置：")
           + databaseName;
}

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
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
        throw QrlError(3031,
                       QStringLiteral("找不到資料庫密碼設定：%1 的 [Database] Password").arg(installconfig::ConfigPath(folder)),
                       QStringLiteral("modMain.SystemInitial"));
    }
    ctx.sConnectionString = cs;
    // A damaged file is told with the last backup and how to restore it, from the first check on.
    backup::SetDamageAdvice(folder, withSeparator(Settings::backupPath().isEmpty() ? folder : Settings::backupPath()));
    ctx.dbMain = Database::open(ctx.sConnectionString);
    if (cs.engine == Engine::Server) {
        ctx.sDatabaseName = ctx.dbMain->path();
    }
    // An empty file, one without the program's tables or a damaged one is not taken for the database.
    schema::CheckInstalled(*ctx.dbMain);
    // A database of another form is told before anyone can sell on it.
    schema::CheckLevel(*ctx.dbMain, folder);

    const QString title = QStringLiteral("系統初始化");
    ctx.sLocalStationID = Settings::localStationID();
    if (ctx.sLocalStationID.isEmpty()) {
        ctx.ui().message(QStringLiteral("載入預設值發生錯誤\r\n\r\n「本地車站代碼」尚未設定，請先至【系統系統】中設定「本地車站代碼」"),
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
        ctx.ui().message(QStringLiteral("載入預設值發生錯誤\r\n\r\n尚未設定車票列印格式，請先至【車票格式設定】設定車票格式後，再至【系統設定】指定預設的車票列印格式"),
                         title, MsgIcon::Warning);
    }
}

bool StartUp(AppContext& ctx, const QString& programFolder)
{
    try {
        SystemInitial(ctx, programFolder);
        return true;
    } catch (const QrlError& e) {
        QString description = e.description();
        if (!ctx.sConnectionString.password.isEmpty()) {
            description.replace(ctx.sConnectionString.password, QStringLiteral("******"));
        }
        ctx.dbMain.reset();
        ctx.ui().message(QStringLiteral("無法開啟資料庫，程式即將結束。\r\n\r\n%1\r\n（錯誤編號 %2）").arg(description).arg(e.number()),
                         QStringLiteral("系統初始化"), MsgIcon::Critical);
        return false;
    }
}

} // namespace modMain
