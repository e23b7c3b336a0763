#include "reports/ReportGridModel.h"

void ReportGridModel::setGrid(const ReportGrid& grid)
{
    beginResetModel();
    mGrid = grid;
    endResetModel();
}

int ReportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mGrid.rowCount();
}

int ReportGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mGrid.columnCount();
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mGrid.rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return mGrid.rows.at(index.row()).value(index.column());
    }
    // Amounts, in the last column, line up on the right.
    if (role == Qt::TextAlignmentRole && index.column() == mGrid.columnCount() - 1) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
        return mGrid.headings.value(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
