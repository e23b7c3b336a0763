#pragma once

#include <QList>
#include <QStringList>

// A report's grid as the screen shows it and the workbook copies it: one heading row and the
// data rows, every cell as the text the clerk sees.
struct ReportGrid
{
    QStringList headings;
    QList<QStringList> rows;

    int columnCount() const { return int(headings.size()); }
    int rowCount() const { return int(rows.size()); }
};
