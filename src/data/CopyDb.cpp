#include "data/CopyDb.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"

namespace copydb {

namespace {

const QString kSource = QStringLiteral("copy-db");

// The stored tables: the views (named V_…) are definitions, made anew on the target, and the sale
// days' totals are counted anew on the target from the copied sales.
QStringList storedTables(Database& db)
{
    QStringList tables;
    for (const QString& name : db.tableNames()) {
        if (!name.startsWith(QLatin1String("V_")) &&
            name.compare(schema::SalesDaysTable(), Qt::CaseInsensitive) != 0) {
            tables << name;
        }
    }
    return tables;
}

qint64 rowCount(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)).toLongLong();
}

} // namespace

QList<TableCount> Copy(Database& from, Database& to)
{
    const QStringList targetTables = storedTables(to);
    QList<TableCount> counts;
    Transaction t(to);
    for (const QString& table : storedTables(from)) {
        if (!targetTables.contains(table)) {
            throw QrlError(
                58, QStringLiteral("目的資料庫沒有資料表 %1，請先以相同版本的 init-db 建立").arg(table),
                kSource);
        }
        if (rowCount(to, table) != 0) {
            throw QrlError(
                58,
                QStringLiteral(
                    "目的資料庫的 %1 已有資料，不會覆寫：請用 init-db（不加 --demo）建立的空資料庫")
                    .arg(table),
                kSource);
        }
        const QStringList targetColumns = to.columnNames(table);
        QStringList columns;
        for (const QString& c : from.columnNames(table)) {
            if (targetColumns.contains(c, Qt::CaseInsensitive)) {
                columns << quoteIdentifier(c);
            }
        }
        const QString list = columns.join(QStringLiteral(", "));
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoteIdentifier(table), list,
                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        // Written in the order they were stored, so that lists in stored order read the same on the target;
        // a server not yet upgraded knows no such order, and gives its rows as it holds them.
        const QString stored = schema::StoredOrder(from, table);
        const QString order = stored.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + stored;
        Query q(from, QStringLiteral("SELECT %1 FROM %2%3").arg(list, quoteIdentifier(table), order));
        qint64 read = 0;
        while (q.next()) {
            QVariantList values;
            for (int i = 0; i < columns.size(); ++i) {
                values << q.value(i);
            }
            to.execute(insert, values);
            ++read;
        }
        const qint64 written = rowCount(to, table);
        const qint64 there = rowCount(from, table);
        if (written != read || written != there) {
            throw QrlError(
                58, QStringLiteral("%1：讀出 %2 筆，寫入 %3 筆，不一致").arg(table).arg(read).arg(written),
                kSource);
        }
        counts.append({table, written, there});
    }
    // The copied sales are counted anew, and the numbers the target hands out follow the copied ones.
    if (to.hasTable(schema::SalesDaysTable())) {
        schema::FillSalesDays(to);
        const QStringList wrong = schema::SalesDaysDisagreement(to);
        if (!wrong.isEmpty()) {
            throw QrlError(58,
                           QStringLiteral("%1：%2 天的統計與複製的售票紀錄不一致（%3）")
                               .arg(schema::SalesDaysTable())
                               .arg(wrong.size())
                               .arg(wrong.first()),
                           kSource);
        }
        counts.append(
            {schema::SalesDaysTable(), rowCount(to, schema::SalesDaysTable()),
             from.hasTable(schema::SalesDaysTable()) ? rowCount(from, schema::SalesDaysTable()) : 0});
    }
    schema::KeepTransactionNumbersAhead(to);
    schema::CreateCrossViews(to);
    t.commit();
    return counts;
}

} // namespace copydb
