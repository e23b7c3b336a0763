#pragma once

#include "reports/ReportGrid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Interaction;

// Writes a report grid as a spreadsheet workbook: the title rows, the report's own line, the
// framed grid from row 7 and a page set up to print it.
namespace modExcel {

// Where the grid begins on the sheet (rows counted from 1).
constexpr int GridFirstRow = 7;

struct WorkbookReport
{
    // The sheet's name and the text of the second title row.
    QString title;
    // Row 3, column 1 (for the daily report "發售日期：" and the day).
    QString line;
    ReportGrid grid;
    // Widths of the grid's columns in points as printed; empty means fitted to the cell texts.
    QList<double> columnWidths;
};

enum class Orientation { Portrait, Landscape };

struct PageLayout
{
    Orientation orientation = Orientation::Portrait;
    int zoom = 100;
};

// Orientation and zoom that fit a printed width (points) on an A4 page.
PageLayout PageLayoutForWidth(int widthPoints);

// The centred page footer in the spreadsheet's header and footer codes: 第 n 頁／共 m 頁,
// the numbers in Times New Roman.
QString FooterText();

// The data rows copied: up to, not including, the first row whose cells are all empty.
int CopiedRowCount(const ReportGrid& grid);

// Column widths in points as printed, fitted to the longest text of each column (heading and copied rows).
QList<double> FittedColumnWidths(const ReportGrid& grid);

// True when the grid has a data row with text in its first or second cell and more than one
// column; otherwise warns "無資料，無法列印！" and returns false.
bool GridHasData(Interaction& ui, const ReportGrid& grid);

// Writes the workbook to path, replacing a file of that name only once the new one is complete.
// Throws QrlError when it cannot be written.
void WriteWorkbook(const QString& path, const WorkbookReport& report);

// The data rows of a workbook handed over one at a time, so that a list of any length is written in
// the same memory.
class RowSource
{
  public:
    virtual ~RowSource() = default;
    // The next row's cells; false after the last row.
    virtual bool next(QStringList& row) = 0;
};

// Asked now and then with the data rows written so far; false cancels the workbook.
using RowProgress = std::function<bool(qint64 rowsWritten)>;

// WriteWorkbook with the data rows taken from `rows` (report.grid gives the headings only), in the
// library's constant-memory mode: each row goes to disk as it is written and the fitted widths are
// counted on the way. False when `progress` cancelled: nothing is written to path.
bool WriteWorkbook(const QString& path, const WorkbookReport& report, RowSource& rows,
                   const RowProgress& progress = {});

} // namespace modExcel
