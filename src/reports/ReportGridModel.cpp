/*
 * Right-aligns the last column's cells and leaves every other role and column to PagedModel.
 */
#include "reports/ReportGridModel.h"

QVariant ReportGridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid() && index.column() == columnCount() - 1) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return PagedModel::data(index, role);
}
