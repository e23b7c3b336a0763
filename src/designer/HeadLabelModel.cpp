/*
 * Holds the whole header table in memory as rows of text and keeps the one row being edited in a
 * separate buffer. addNew and edit fill the buffer and mark it pending, and from then on text and
 * setText work on the buffer instead of the current row. write sends the buffer to the database
 * but leaves it pending, so that a caller can commit first and then call acceptWrite, which reads
 * the table again; after a failed write the typed values are still there. A current row of -1
 * means that there is none.
 */
#include "designer/HeadLabelModel.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "designer/FormatTables.h"
#include "designer/Values.h"

using FormatTables::ColumnKind;

namespace {

// More lenient than FormatTables::FromText: Val takes the leading number, so "12mm" is stored as
// 12 and an empty number field as 0. Only a whole number beyond 16 bits makes this throw.
QVariant storedValue(ColumnKind kind, const QString& text, const QString& column)
{
    switch (kind) {
    case ColumnKind::Single:
        return designer::SingleValue(float(designer::Val(text)));
    case ColumnKind::Integer:
        return qlonglong(designer::RoundInteger(designer::Val(text), column));
    case ColumnKind::Double:
        return designer::Val(text);
    case ColumnKind::Boolean:
        return designer::Val(text) != 0 ? -1 : 0;
    case ColumnKind::Text:
        break;
    }
    return text;
}

// A Single goes through float whatever type the cell was stored with, while ToText would do so
// only for a real.
QString shownText(ColumnKind kind, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (kind == ColumnKind::Single) {
        return designer::SingleText(float(value.toDouble()));
    }
    return FormatTables::ToText(kind, value);
}

} // namespace

HeadLabelModel::HeadLabelModel(Database& db, QObject* parent) : QAbstractListModel(parent), mDb(db) {}

int HeadLabelModel::columnIndex(const QString& column)
{
    const auto& columns = FormatTables::HeadColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

void HeadLabelModel::reload()
{
    const auto& columns = FormatTables::HeadColumns();
    QStringList names;
    for (const auto& c : columns) {
        names << quoteIdentifier(c.name);
    }
    // The rows are gathered aside first: if the query throws, the model still holds its old rows
    // and its pending state.
    std::vector<QStringList> rows;
    {
        Query q(mDb, QStringLiteral("SELECT %1 FROM \"HeadLabelFormat\" ORDER BY rowid")
                         .arg(names.join(QStringLiteral(", "))));
        while (q.next()) {
            QStringList row;
            for (size_t i = 0; i < columns.size(); ++i) {
                row << shownText(columns[i].kind, q.value(int(i)));
            }
            rows.push_back(row);
        }
    }
    beginResetModel();
    mRows = std::move(rows);
    mCurrent = mRows.empty() ? -1 : 0;
    mPending = false;
    mNew = false;
    mBuffer.clear();
    endResetModel();
    // Sent after the reset has ended, so that a listener may already index into the new rows.
    emit currentChanged();
}

int HeadLabelModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

QVariant HeadLabelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(mRows.size())) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return mRows[size_t(index.row())].at(0);
    }
    return {};
}

void HeadLabelModel::setCurrentRow(int row)
{
    if (mPending || row < 0 || row >= int(mRows.size())) {
        return;
    }
    mCurrent = row;
    emit currentChanged();
}

int HeadLabelModel::find(const QString& labelId) const
{
    for (size_t i = 0; i < mRows.size(); ++i) {
        if (mRows[i].at(0).compare(labelId, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

QString HeadLabelModel::text(const QString& column) const
{
    const int c = columnIndex(column);
    if (c < 0) {
        return {};
    }
    // The buffer goes before the current row, because during addNew mCurrent still points at the
    // row shown earlier.
    if (mPending) {
        return mBuffer.at(c);
    }
    if (mCurrent < 0) {
        return {};
    }
    return mRows[size_t(mCurrent)].at(c);
}

void HeadLabelModel::setText(const QString& column, const QString& text)
{
    const int c = columnIndex(column);
    if (!mPending || c < 0) {
        return;
    }
    mBuffer[c] = text;
}

void HeadLabelModel::addNew()
{
    mBuffer = QStringList();
    // One empty text per column, so that text and setText can index the buffer without a size
    // check. mCurrent is left alone, which lets cancelUpdate fall back to the earlier row.
    for (size_t i = 0; i < FormatTables::HeadColumns().size(); ++i) {
        mBuffer << QString();
    }
    mPending = true;
    mNew = true;
    mOriginalId.clear();
    emit currentChanged();
}

bool HeadLabelModel::edit()
{
    if (mCurrent < 0) {
        return false;
    }
    // No signal is sent: the buffer starts as a copy of the row the fields already show.
    mBuffer = mRows[size_t(mCurrent)];
    mOriginalId = mBuffer.at(0);
    mPending = true;
    mNew = false;
    return true;
}

void HeadLabelModel::cancelUpdate()
{
    mPending = false;
    mNew = false;
    mBuffer.clear();
    emit currentChanged();
}

void HeadLabelModel::write()
{
    if (!mPending) {
        return;
    }
    const auto& columns = FormatTables::HeadColumns();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (size_t i = 0; i < columns.size(); ++i) {
        names << quoteIdentifier(columns[i].name);
        marks << QStringLiteral("?");
        // Names, marks and values grow in the same pass, so the n-th value belongs to the n-th
        // column in both statements below.
        values << storedValue(columns[i].kind, mBuffer.at(int(i)), columns[i].name);
    }
    if (mNew) {
        mDb.execute(QStringLiteral("INSERT INTO \"HeadLabelFormat\" (%1) VALUES (%2)")
                        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    values);
        return;
    }
    QStringList sets;
    for (const QString& name : names) {
        sets << name + QStringLiteral(" = ?");
    }
    // Bound last, for the mark in the WHERE clause. The ID from before the edit is used, so the
    // row is found even when LabelID itself was changed.
    values << mOriginalId;
    const int changed = mDb.execute(QStringLiteral("UPDATE \"HeadLabelFormat\" SET %1 WHERE \"LabelID\" = ?")
                                        .arg(sets.join(QStringLiteral(", "))),
                                    values);
    // No changed row means that the format is gone from the table; without this test the edit
    // would be lost in silence.
    if (changed != 1) {
        throw QrlError(-2147217864,
                       QStringLiteral("找不到要更新的標籤格式[%1]，可能已被刪除").arg(mOriginalId),
                       QStringLiteral("HeadLabelModel"));
    }
}

void HeadLabelModel::acceptWrite()
{
    // Taken before reload, which clears the buffer. reload makes the first row current, and that
    // row stays current if the ID is not found.
    const QString id = mBuffer.value(0);
    reload();
    const int row = find(id);
    if (row >= 0) {
        mCurrent = row;
        emit currentChanged();
    }
}

void HeadLabelModel::deleteCurrent()
{
    if (mCurrent < 0) {
        return;
    }
    const QString id = mRows[size_t(mCurrent)].at(0);
    // The database goes first: if it throws, the rows in memory are untouched.
    mDb.execute(QStringLiteral("DELETE FROM \"HeadLabelFormat\" WHERE \"LabelID\" = ?"), {id});
    beginRemoveRows(QModelIndex(), mCurrent, mCurrent);
    mRows.erase(mRows.begin() + mCurrent);
    endRemoveRows();
    // The following row moves up into the deleted place. With three rows, deleting index 2 makes 1
    // current; deleting the only row gives -1.
    if (mCurrent >= int(mRows.size())) {
        mCurrent = int(mRows.size()) - 1;
    }
    emit currentChanged();
}
