#include "designer/FormatExchange.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "designer/FormatTables.h"
#include "designer/modXML.h"

namespace FormatExchange {

namespace {

// Whether a format has a QR code item. The column came after the exchange files' layout: a format
// without codes is written as before, so older installations read it unchanged.
bool hasCodeItem(AppContext& ctx, const QString& labelId)
{
    try {
        Database& db = ctx.db();
        return db.hasColumn(FormatTables::kDetailTable, QStringLiteral("QRSize")) &&
               db.scalar(
                     QStringLiteral(
                         R"(SELECT 1 FROM "DetailLabelFormat" WHERE "LabelID" = ? AND "QRSize" > 0 LIMIT 1)"),
                     {labelId})
                   .isValid();
    } catch (const QrlError&) {
        // The export's own query meets the same failure and reports it.
        return false;
    }
}

// Every column of a format table, in the table's order.
QString allColumns(AppContext& ctx, const QString& table)
{
    try {
        return columnList(ctx.db(), table);
    } catch (const QrlError&) {
        // The export's own query meets the same failure and reports it.
        return QStringLiteral("*");
    }
}

} // namespace

bool ExportFormat(AppContext& ctx, const QString& labelId, const QString& path)
{
    const QString detailColumns =
        hasCodeItem(ctx, labelId)
            ? allColumns(ctx, FormatTables::kDetailTable)
            : QStringLiteral(
                  R"("LabelID", "ItemNo", "ColumnName", "FormatText", "SetX", "SetY", "Alignment", )"
                  R"("FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic", "FontStrikeOut")");
    const QList<modXML::TableQuery> queries = {
        {QStringLiteral(R"(SELECT %1 FROM "HeadLabelFormat" WHERE "LabelID" = ?)")
             .arg(allColumns(ctx, FormatTables::kHeadTable)),
         {labelId}},
        {QStringLiteral(R"(SELECT %1 FROM "DetailLabelFormat" WHERE "LabelID" = ? ORDER BY "ItemNo")")
             .arg(detailColumns),
         {labelId}},
    };
    return modXML::ExportTable(ctx, queries, {FormatTables::kHeadTable, FormatTables::kDetailTable}, path);
}

bool ImportFormats(AppContext& ctx, const QString& path)
{
    return modXML::ImportTable(ctx, path, {FormatTables::kHeadTable, FormatTables::kDetailTable});
}

} // namespace FormatExchange
