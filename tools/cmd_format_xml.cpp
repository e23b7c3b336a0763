#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "designer/FormatExchange.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
    auto ctx = admin::openFolder(command, folder, password);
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
    auto ctx = admin::openFolder(command, folder, password);
    if (!ctx) {
        return 1;
    }
    if (!FormatExchange::ImportFormats(*ctx, path)) {
        // The import has said why in its own line.
        const auto* console = dynamic_cast<const admin::ConsoleInteraction*>(&ctx->ui());
        return console && console->told() ? 1 : admin::fail(command + QStringLiteral(": 匯入失敗"));
    }
    admin::out(QStringLiteral("匯入成功：") + path);
    return 0;
}

const AdminCommand formatExportCommand("format-export", "format-export FOLDER ID FILE [--password-file FILE]",
                                       formatExport);
const AdminCommand formatImportCommand("format-import", "format-import FOLDER FILE [--password-file FILE]",
                                       formatImport);

} // namespace
