#include "AdminCommand.h"

#include "core/Clock.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "designer/FormatExchange.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Without a window every prompt becomes a line on standard error. The duplicate question is answered
// "stop" (OK) and an error report "leave", so a script never half-guesses its way through a file.
class ConsoleInteraction : public Interaction
{
  public:
    using Interaction::message;

    MsgResult message(const MessageRequest& request) override
    {
        admin::fail(request.title + QStringLiteral(": ") +
                    QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return MsgResult::Ok;
    }
    int errorReport(const QString& reportText) override
    {
        admin::fail(QString(reportText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return 3;
    }
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return false; }
};

// Opens the folder's database; empty on failure, after saying why.
std::unique_ptr<AppContext> openFolder(const QString& command, const QString& folder, const QString& password)
{
    if (password.isEmpty()) {
        admin::fail(command +
                    QStringLiteral(": no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
        return nullptr;
    }
    auto ctx =
        std::make_unique<AppContext>(std::make_unique<SystemClock>(), std::make_unique<ConsoleInteraction>());
    ctx->programFolder = folder;
    ctx->sDatabaseName = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    ctx->sConnectionString = ConnectionString{ctx->sDatabaseName, password};
    try {
        ctx->dbMain = Database::open(ctx->sConnectionString);
    } catch (const QrlError& e) {
        admin::fail(command + QStringLiteral(": ") + e.description());
        return nullptr;
    }
    return ctx;
}

int formatExport(QStringList args)
{
    const QString command = QStringLiteral("format-export");
    if (args.size() < 3) {
        return admin::fail(command + QStringLiteral(": expected FOLDER ID FILE"));
    }
    QString password = admin::takePassword(args, QString());
    if (args.isEmpty()) {
        return admin::fail(command + QStringLiteral(": missing FOLDER"));
    }
    const QString folder = QDir(args.first()).absolutePath();
    if (password.isEmpty()) {
        password = installconfig::ReadPassword(folder);
    }
    if (args.size() != 3) {
        return admin::fail(command + QStringLiteral(": expected FOLDER ID FILE, got: ") +
                           args.join(QLatin1Char(' ')));
    }
    const QString labelId = args[1];
    const QString path = QFileInfo(args[2]).absoluteFilePath();
    auto ctx = openFolder(command, folder, password);
    if (!ctx) {
        return 1;
    }
    try {
        if (!ctx->db()
                 .scalar(QStringLiteral(R"(SELECT 1 FROM "HeadLabelFormat" WHERE "LabelID" = ?)"), {labelId})
                 .isValid()) {
            return admin::fail(command + QStringLiteral(": 無此標籤格式代碼[") + labelId +
                               QStringLiteral("]"));
        }
    } catch (const QrlError& e) {
        return admin::fail(command + QStringLiteral(": ") + e.description());
    }
    if (!FormatExchange::ExportFormat(*ctx, labelId, path)) {
        return admin::fail(command + QStringLiteral(": 匯出失敗"));
    }
    admin::out(QStringLiteral("已匯出格式代碼[%1]至檔案[%2]").arg(labelId, path));
    return 0;
}

int formatImport(QStringList args)
{
    const QString command = QStringLiteral("format-import");
    if (args.size() < 2) {
        return admin::fail(command + QStringLiteral(": expected FOLDER FILE"));
    }
    QString password = admin::takePassword(args, QString());
    if (args.isEmpty()) {
        return admin::fail(command + QStringLiteral(": missing FOLDER"));
    }
    const QString folder = QDir(args.first()).absolutePath();
    if (password.isEmpty()) {
        password = installconfig::ReadPassword(folder);
    }
    if (args.size() != 2) {
        return admin::fail(command + QStringLiteral(": expected FOLDER FILE, got: ") +
                           args.join(QLatin1Char(' ')));
    }
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    auto ctx = openFolder(command, folder, password);
    if (!ctx) {
        return 1;
    }
    if (!FormatExchange::ImportFormats(*ctx, path)) {
        return admin::fail(command + QStringLiteral(": 匯入失敗"));
    }
    admin::out(QStringLiteral("匯入成功：") + path);
    return 0;
}

const AdminCommand formatExportCommand("format-export", "format-export FOLDER ID FILE [--password-file FILE]",
                                       formatExport);
const AdminCommand formatImportCommand("format-import", "format-import FOLDER FILE [--password-file FILE]",
                                       formatImport);

} // namespace
