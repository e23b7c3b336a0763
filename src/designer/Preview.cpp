/*
 * Picks the tickets that fill a format's preview and passes them with the canvas to the print
 * engine. PrintPreview reads the keys through PreviewKeys under an error trap, so a data source
 * without a key column is reported and ends the preview before the engine is called.
 */
#include "designer/Preview.h"

#include "core/ErrorReport.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "data/modDB.h"
#include "designer/FormatTables.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"

namespace Preview {

QString KeyColumn(const QString& dataTable)
{
    // Both sides are raised to upper case, so the letter case of the view's name does not matter.
    if (dataTable.toUpper() == FormatTables::kTicketView.toUpper()) {
        return QStringLiteral("車票編號");
    }
    return {};
}

QStringList PreviewKeys(Database& db, const QString& dataTable)
{
    const QString key = KeyColumn(dataTable);
    if (key.isEmpty()) {
        throw QrlError(3265, QStringLiteral("資料來源[%1]沒有可供預覽的車票編號欄位").arg(dataTable),
                       QStringLiteral("PrintPreview"));
    }
    // The only data source with a key is the ticket view, so the statement is fixed text.
    Query q(db, QStringLiteral(R"(SELECT "車票編號" FROM "V_車票檢視表" LIMIT ?)"), {kMaxTickets});
    QStringList keys;
    while (keys.size() < kMaxTickets && q.next()) {
        keys << modDB::FieldToString(q.value(0));
    }
    return keys;
}

bool PrintPreview(AppContext& ctx, const QString& labelId, const QString& dataTable, PreviewCanvas& picture)
{
    if (labelId.isEmpty()) {
        return false;
    }
    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序　　　　：\tPrintPreview"); });
    QStringList keys;
    if (!trap.run([&] { keys = PreviewKeys(ctx.db(), dataTable); })) {
        return false;
    }
    modLabel::LabelData data;
    for (const QString& key : keys) {
        // One entry per ticket key. With no tickets the list stays empty and the engine is called
        // all the same.
        data.append({key, QStringLiteral("1")});
    }
    return modLabel::PrintLable(ctx, 0, labelId, KeyColumn(dataTable), data, &picture);
}

QString CurrentPrinterName()
{
    const modLabel::LabelState& s = modLabel::State();
    // Until the print engine has recorded a printer, the system's default is asked for anew on
    // each call.
    if (s.currentPrinterKnown) {
        return s.currentPrinter;
    }
    return modLabel::Printers().defaultPrinterName();
}

} // namespace Preview
