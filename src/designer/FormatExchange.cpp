#include "designer/FormatExchange.h"

#include "designer/FormatTables.h"
#include "designer/modXML.h"

namespace FormatExchange {

bool ExportFormat(AppContext& ctx, const QString& labelId, const QString& path)
{
    const QList<modXML::TableQuery> queries = {
        {QStringLiteral(R"(SELECT * FROM "HeadLabelFormat" WHERE "LabelID" = ?)"), {labelId}},
        {QStringLiteral(R"(SELECT * FROM "DetailLabelFormat" WHERE "LabelID" = ? ORDER BY "ItemNo")"),
         {labelId}},
    };
    return modXML::ExportTable(ctx, queries, {FormatTables::kHeadTable, FormatTables::kDetailTable}, path);
}

bool ImportFormats(AppContext& ctx, const QString& path)
{
    return modXML::ImportTable(ctx, path, {FormatTables::kHeadTable, FormatTables::kDetailTable});
}

} // namespace FormatExchange
