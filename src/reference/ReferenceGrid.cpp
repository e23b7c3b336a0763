/*
 * Supplies the reference windows with SQL text and copies a query's result into plain lists that
 * no longer depend on the query.
 */
#include "reference/ReferenceGrid.h"

#include "data/Database.h"

namespace reference {

GridData ReadGrid(Database& db, const QString& sql)
{
    GridData data;
    Query q(db, sql);
    // Taken before the first row is read, so an empty result still has its headings.
    data.headings = q.columnNames();
    const int columns = q.columnCount();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row << q.value(c);
        }
        data.rows << row;
    }
    return data;
}

QString StationSource(Database& db)
{
    return QStringLiteral(R"(SELECT %1 FROM "B_車站代碼表" ORDER BY rowid)")
        .arg(columnList(db, QStringLiteral("B_車站代碼表")));
}

// The inner join supplies the direction to sort by and leaves out trains that have no row in the
// train table.
QString TrainTimeSource()
{
    // Only the view's columns: the heading conversion reads every heading after the first as a station code.
    return QStringLiteral(R"(SELECT v.* FROM "V_列車時刻交叉檢視表" v
INNER JOIN "B_車次表" t ON t."車次" = v."車次"
ORDER BY t."車行方向", v."車次")");
}

QString TicketPriceSource(int carriageClass)
{
    // Any value other than 1 selects the second view.
    return carriageClass == 1 ? QStringLiteral(R"(SELECT * FROM "V_票價交叉檢視表1" ORDER BY "起站代碼")")
                              : QStringLiteral(R"(SELECT * FROM "V_票價交叉檢視表2" ORDER BY "起站代碼")");
}

QString CellText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return value.toString();
}

} // namespace reference
