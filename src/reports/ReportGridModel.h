#pragma once

#include "reports/ReportGrid.h"

#include <QAbstractTableModel>

// A report grid shown in a table view: rows are read by the view as it paints, so a long list costs
// its texts and nothing per cell besides.
class ReportGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReportGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setGrid(const ReportGrid& grid);
    const ReportGrid& grid() const { return mGrid; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReportGrid mGrid;
};
