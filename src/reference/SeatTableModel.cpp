/*
 * Offers the seat table for editing in a grid and writes it back row by row. Each row keeps two
 * copies: stored, as last read or written, and shown, as edited. refresh loads both, and setData
 * changes shown once checkCell accepts the value, so an edit stays in memory until submitRow
 * writes it. After that the copies agree again: shown becomes stored on success, and stored is put
 * back on refusal. Refusals in both steps are announced through editRefused.
 */
#include "reference/SeatTableModel.h"

#include "core/QrlError.h"
#include "data/Database.h"

#include <limits>

namespace {

// The position in this list is the column index that reading, checking and updating share, so its
// order must agree with the model's column constants.
const char* const kColumns[] = {"車廂編號", "座位編號", "車站代碼", "欄", "列", "可劃位"};

struct WholeRange
{
    int low;
    bool required;
};

// Carriage and seat numbers name a seat and cannot be empty; the position in the carriage may be unset.
WholeRange rangeOf(int column)
{
    switch (column) {
    case SeatTableModel::CarriageNo:
    case SeatTableModel::SeatNo:
        return {1, true};
    default:
        return {0, false};
    }
}

constexpr int kHighest = std::numeric_limits<qint16>::max();

QString quoted(const QString& text)
{
    return QStringLiteral("[") + text + QStringLiteral("]");
}

// Matches a column's stored value, null included, so a row without a key is found by all its values.
QString matchClause(const QString& column)
{
    // The column's name goes in twice, and its value must be bound twice, once for each question
    // mark. The IS NULL branch is needed because = never matches null in SQL.
    const QString c = quoteIdentifier(column);
    return QStringLiteral("(%1 = ? OR (%1 IS NULL AND ? IS NULL))").arg(c);
}

} // namespace

SeatTableModel::SeatTableModel(Database& db, QObject* parent) : QAbstractTableModel(parent), mDb(db) {}

QString SeatTableModel::columnName(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kColumns[column]) : QString();
}

QString SeatTableModel::refusalTitle()
{
    return QStringLiteral("劃位管制表");
}

// The rows are read into a local list first, so a query that throws leaves the model as it was. On
// success, edits not yet submitted are lost.
void SeatTableModel::refresh()
{
    QList<Row> rows;
    QString sql = QStringLiteral("SELECT ");
    for (int c = 0; c < ColumnCount; ++c) {
        sql += (c ? QStringLiteral(", ") : QString()) + quoteIdentifier(columnName(c));
    }
    sql += QStringLiteral(R"( FROM "B_列車座位表" ORDER BY "車廂編號", "座位編號")");
    Query q(mDb, sql);
    while (q.next()) {
        Row row;
        for (int c = 0; c < ColumnCount; ++c) {
            row.stored[c] = q.value(c);
        }
        row.shown = row.stored;
        rows << row;
    }
    beginResetModel();
    mRows = std::move(rows);
    endResetModel();
}

int SeatTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int SeatTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SeatTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mRows.size()) {
        return {};
    }
    const QVariant& v = mRows.at(index.row()).shown.at(index.column());
    if (index.column() == Assignable) {
        // This column shows a check box alone: no text is returned for it, and null counts as
        // unchecked since it converts to 0.
        if (role == Qt::CheckStateRole) {
            return v.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
    }
    return {};
}

QVariant SeatTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return columnName(section);
    }
    return section + 1;
}

Qt::ItemFlags SeatTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return f | (index.column() == Assignable ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

// Returns an empty text when the value is accepted, otherwise the refusal to show. stored is set
// only on acceptance, and an emptied optional cell gives null. An error in the station lookup is
// not caught here but left to the caller.
QString SeatTableModel::checkCell(int column, const QVariant& value, QVariant* stored) const
{
    QVariant result;
    const QString text = value.toString().trimmed();
    if (column == Assignable) {
        // Ticked is kept as -1, so an input of 1 also becomes -1.
        result = value.toLongLong() != 0 ? -1 : 0;
    } else if (column == StationID) {
        const QString code = text.toUpper();
        if (!code.isEmpty()) {
            // A code that is not 4 characters long is refused without a query.
            const bool known =
                code.size() == 4 &&
                mDb.scalar(QStringLiteral(R"(SELECT 1 FROM "B_車站代碼表" WHERE "車站代碼" = ?)"), {code})
                    .isValid();
            if (!known) {
                return QStringLiteral("車站代碼不正確\r\n\r\n查無此[ ") + code + QStringLiteral(" ]車站代碼");
            }
            result = code;
        }
    } else if (column >= 0 && column < ColumnCount) {
        const WholeRange range = rangeOf(column);
        const QString name = QStringLiteral("「") + columnName(column) + QStringLiteral("」");
        if (text.isEmpty()) {
            if (range.required) {
                return name + QStringLiteral("不可空白");
            }
        } else {
            bool ok = false;
            // Text such as 1.5 or 12a does not convert and is refused. A seat number of 0 converts
            // but lies below its minimum of 1, while 32767 is still accepted.
            const qlonglong n = text.toLongLong(&ok);
            if (!ok) {
                return name + QStringLiteral("必須是整數：") + quoted(text);
            }
            if (n < range.low || n > kHighest) {
                return name + QStringLiteral("必須介於 %1 與 %2 之間：").arg(range.low).arg(kHighest) +
                       quoted(text);
            }
            result = n;
        }
    } else {
        return QStringLiteral("沒有這個欄位");
    }
    if (stored) {
        *stored = result;
    }
    return QString();
}

bool SeatTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= mRows.size()) {
        return false;
    }
    QVariant input = value;
    if (index.column() == Assignable) {
        if (role != Qt::CheckStateRole) {
            return false;
        }
        // The check state is turned into the stored form first: Checked is 2 and becomes -1, the
        // other states become 0.
        input = value.toInt() == Qt::Checked ? -1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    }
    QVariant stored;
    QString refusal;
    // Called from the grid's editor: a failure of the station lookup is a refusal, never an exception.
    try {
        refusal = checkCell(index.column(), input, &stored);
    } catch (const QrlError& e) {
        refusal = QStringLiteral("無法檢查車站代碼：") + e.description();
    }
    if (!refusal.isEmpty()) {
        emit editRefused(refusal);
        return false;
    }
    QVariant& cell = mRows[index.row()].shown[index.column()];
    cell = stored;
    emit dataChanged(index, index);
    return true;
}

bool SeatTableModel::isRowChanged(int row) const
{
    if (row < 0 || row >= mRows.size()) {
        return false;
    }
    const Row& r = mRows.at(row);
    for (int c = 0; c < ColumnCount; ++c) {
        const QVariant& a = r.stored.at(c);
        const QVariant& b = r.shown.at(c);
        // Nullness is compared first, so null and 0 differ. Otherwise the texts decide, so the
        // number 5 equals the text 5 whatever type the database returned.
        if (a.isNull() != b.isNull() || (!a.isNull() && a.toString() != b.toString())) {
            return true;
        }
    }
    return false;
}

int SeatTableModel::changedRow() const
{
    for (int r = 0; r < mRows.size(); ++r) {
        if (isRowChanged(r)) {
            return r;
        }
    }
    return -1;
}

QList<int> SeatTableModel::changedRows() const
{
    QList<int> rows;
    for (int r = 0; r < mRows.size(); ++r) {
        if (isRowChanged(r)) {
            rows << r;
        }
    }
    return rows;
}

// Asks the database only when the carriage or seat number changed; an unmoved row would find
// itself there and be refused.
QString SeatTableModel::checkRow(const Row& row) const
{
    const bool seatMoved = row.shown.at(CarriageNo).toString() != row.stored.at(CarriageNo).toString() ||
                           row.shown.at(SeatNo).toString() != row.stored.at(SeatNo).toString();
    if (seatMoved) {
        const QVariant taken = mDb.scalar(
            QStringLiteral(R"(SELECT 1 FROM "B_列車座位表" WHERE "車廂編號" = ? AND "座位編號" = ?)"),
            {row.shown.at(CarriageNo), row.shown.at(SeatNo)});
        if (taken.isValid()) {
            return QStringLiteral("第 %1 車廂第 %2 號座位已在劃位管制表中")
                .arg(row.shown.at(CarriageNo).toString(), row.shown.at(SeatNo).toString());
        }
    }
    return QString();
}

void SeatTableModel::restoreRow(int row)
{
    mRows[row].shown = mRows.at(row).stored;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Checks the row, updates it by its old values and commits. A refusal from any step ends in one
// place that restores the row, fills reason and emits editRefused. An unchanged row succeeds
// without touching the database.
bool SeatTableModel::submitRow(int row, QString* reason)
{
    if (!isRowChanged(row)) {
        return true;
    }
    const Row& r = mRows.at(row);
    QString refusal;
    try {
        refusal = checkRow(r);
    } catch (const QrlError& e) {
        refusal = QStringLiteral("無法檢查座位：") + e.description();
    }
    if (refusal.isEmpty()) {
        QString sql = QStringLiteral(R"(UPDATE "B_列車座位表" SET )");
        QString where;
        QVariantList params;
        for (int c = 0; c < ColumnCount; ++c) {
            sql += (c ? QStringLiteral(", ") : QString()) + quoteIdentifier(columnName(c)) +
                   QStringLiteral(" = ?");
            params << r.shown.at(c);
        }
        for (int c = 0; c < ColumnCount; ++c) {
            where += (c ? QStringLiteral(" AND ") : QString()) + matchClause(columnName(c));
        }
        for (int c = 0; c < ColumnCount; ++c) {
            // The values must follow the order of the question marks: first the new ones for SET,
            // then each old one twice for matchClause. Six columns give 6 + 12 = 18 values.
            params << r.stored.at(c) << r.stored.at(c);
        }
        sql += QStringLiteral(" WHERE ") + where;
        try {
            Transaction t(mDb);
            const int changed = mDb.execute(sql, params);
            // The WHERE clause compares values, not a key, so the count decides and exactly one
            // updated row is committed. A count of 0 means the stored values are no longer in the
            // table, 2 or more that identical rows exist.
            if (changed == 1) {
                t.commit();
            } else if (changed == 0) {
                refusal = QStringLiteral("這一列已被變更或刪除，無法寫回，請重新整理");
            } else {
                refusal =
                    QStringLiteral("劃位管制表中有 %1 列與這一列完全相同，無法只寫回其中一列").arg(changed);
            }
        } catch (const QrlError& e) {
            refusal = QStringLiteral("資料庫拒絕寫入：") + e.description();
        }
    }
    if (!refusal.isEmpty()) {
        restoreRow(row);
        const QString message = QStringLiteral("資料未寫入，本列已還原\r\n\r\n") + refusal;
        if (reason) {
            *reason = message;
        }
        emit editRefused(message);
        return false;
    }
    // The next submit looks the row up by stored, so it must now hold what was written.
    mRows[row].stored = mRows.at(row).shown;
    return true;
}
