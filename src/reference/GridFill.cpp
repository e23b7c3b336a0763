#include "reference/GridFill.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableWidget>

namespace reference {

void FillGrid(QTableWidget* grid, const GridData& data)
{
    grid->clear();
    grid->setColumnCount(int(data.headings.size()));
    grid->setRowCount(int(data.rows.size()));
    grid->setHorizontalHeaderLabels(data.headings);
    for (int r = 0; r < data.rows.size(); ++r) {
        const QVariantList& row = data.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(CellText(row.at(c)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid->setItem(r, c, item);
        }
    }
}

void SetFixedColumn(QTableWidget* grid, int column)
{
    const QPalette palette = grid->palette();
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (QTableWidgetItem* item = grid->item(r, column)) {
            item->setBackground(palette.brush(QPalette::Button));
            item->setForeground(palette.brush(QPalette::ButtonText));
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
}

} // namespace reference
