#include "designer/Preview.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "data/modDB.h"
#include "designer/FormatTables.h"

namespace Preview {

QString KeyColumn(const QString& dataTable)
{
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

} // namespace Preview
