/*
 * Moves label formats between an installation and a file, one command for each direction. Both
 * commands open the folder with the password found for it and hand the context to FormatExchange,
 * which does the actual transfer. Export names an unknown format itself before any transfer;
 * import asks for write use when it opens the folder. The command objects at the end tie the two
 * functions to their names and arguments.
 */
#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "designer/FormatExchange.h"

#include <QDir>
#include <QFileInfo>

namespace {

int formatExport(const AdminArgs& args)
{
    const QString command = QStringLiteral("format-export");
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
    const QString labelId = args.positional.at(1);
    const QString path = args.path(2);
    auto ctx = admin::openFolder(command, folder, password);
    if (!ctx) {
        return 1;
    }
    try {
        // An ID without a row gives an invalid QVariant, so an unknown format gets its own message
        // before ExportFormat is given the path.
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

int formatImport(const AdminArgs& args)
{
    const QString command = QStringLiteral("format-import");
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
    const QString path = args.path(1);
    auto ctx = admin::openFolder(command, folder, password, admin::Use::Write);
    if (!ctx) {
        return 1;
    }
    if (!FormatExchange::ImportFormats(*ctx, path)) {
        // The import has said why in its own line.
        const auto* console = dynamic_cast<const admin::ConsoleInteraction*>(&ctx->ui());
        // The general line is printed only when the console has told nothing yet. If the ui is of
        // another type the cast gives null, and the general line is printed too.
        return console && console->told() ? 1 : admin::fail(command + QStringLiteral(": 匯入失敗"));
    }
    admin::out(QStringLiteral("匯入成功：") + path);
    return 0;
}

const AdminCommand
    formatExportCommand("format-export",
                        {{"FOLDER", AdminArgKind::Folder}, {"ID"}, {"FILE", AdminArgKind::OutFile}},
                        {admin::kPasswordFile}, formatExport, AdminCommand::Fonts);
const AdminCommand formatImportCommand("format-import",
                                       {{"FOLDER", AdminArgKind::Folder}, {"FILE", AdminArgKind::InFile}},
                                       {admin::kPasswordFile}, formatImport, AdminCommand::Fonts);

} // namespace
