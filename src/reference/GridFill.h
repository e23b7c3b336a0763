#pragma once

#include "reference/ReferenceGrid.h"

class QTableWidget;

namespace reference {

// Puts a source's rows into a read-only grid, its column names in the heading row.
void FillGrid(QTableWidget* grid, const GridData& data);

// Shows a column as the grid's fixed column: heading-coloured, not selectable.
void SetFixedColumn(QTableWidget* grid, int column);

} // namespace reference
