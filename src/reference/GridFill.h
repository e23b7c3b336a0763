#pragma once

#include "reference/ReferenceGrid.h"

class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace reference {

// The body of a window that only shows a table: the read-only grid `flxMain` (which takes the keys as
// soon as the window opens) over the exit button `sscExit` "離開(&X)", which closes the window.
void BuildGridWindow(QWidget* window, QTableWidget*& flxMain, QPushButton*& sscExit);

// Puts a source's rows into a read-only grid, its column names in the heading row.
void FillGrid(QTableWidget* grid, const GridData& data);

// Makes the first column the grid's fixed column: heading-coloured, not selectable, as wide as its
// texts, and kept in view while the other columns scroll sideways beneath it.
void SetFixedFirstColumn(QTableWidget* grid);

// The view that keeps the fixed column in sight, or null before SetFixedFirstColumn.
QTableView* FixedColumnView(const QTableWidget* grid);

} // namespace reference
