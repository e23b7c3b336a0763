#pragma once

#include "printing/LabelFont.h"

#include <QFont>
#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

class AppContext;
class Database;
class LabelCanvas;
class PreviewCanvas;
class PrinterBackend;

// The ticket print engine: loads a print format, prepares the printer and draws one ticket per label
// cell, row by row and page by page, looking up each item's value by the ticket's key. The preview
// draws the same tickets with the same code into a PreviewCanvas.
//
//     modLabel::LabelData tickets{{ticketNo, QStringLiteral("1")}};
//     modLabel::PrintLable(ctx, 0, ctx.strLabelID, QStringLiteral("車票編號"), tickets);
//
// Without an installed printer a printer run writes a PDF file into the program folder's tickets/
// folder and tells the clerk where it is.
namespace modLabel {

// One entry of a run: the key value (for tickets the ticket number) and the number of copies as text.
// Entries with an empty key, or copies that are 0 or less or not a number, print nothing.
struct LabelEntry
{
    QString key;
    QString copies;
};
using LabelData = QList<LabelEntry>;

// One item row of the loaded format, as stored; values are read null-safe when a ticket is drawn.
struct LabelItemRow
{
    QStringList columns;
    QVariantList values;
    QVariant value(const QString& column) const;
};

// The loaded format and the state of the run. It lives for the whole program: the header values and
// the chosen printer stay meaningful between runs.
struct LabelState
{
    QString strSourceTableName;
    QString strPrinterName;
    float sngPaperWidth = 0;
    float sngPaperHeight = 0;
    float sngMarginTop = 0;
    float sngMarginLeft = 0;
    float sngLabelWidth = 0;
    float sngLabelHeight = 0;
    qint16 intLabelCols = 0;
    qint16 intLabelRows = 0;
    float sngLabelHD = 0;
    float sngLabelVD = 0;

    // The engine's own connection and the item rows, open from Initial to Finish.
    Database* cnnLabel = nullptr;
    bool detailOpen = false;
    QList<LabelItemRow> rsLabelDetail;

    qint16 intCurrentCol = 0;
    qint16 intCurrentRow = 1;

    // The program's current printer (empty: no printer installed, tickets go to a PDF file), the
    // page the paper form set, and the printer's font in force, which carries over between runs.
    QString currentPrinter;
    bool currentPrinterKnown = false;
    QPageSize page;
    QFont printerFont;

    // The run.
    QString PrimaryColumnName;
    bool bolPreview = false;
    PreviewCanvas* picTarget = nullptr;
    float sngPreviewScale = 0;
    QFont font;
    std::unique_ptr<LabelCanvas> canvas;
    // Where the last printer run sent its tickets: a printer queue, or the PDF file it wrote.
    QString printedOn;
    QString pdfWritten;
    bool pdfForNoPrinter = false;
    // The checked lookup query of each column, made once per run.
    std::map<QString, QString> lookups;
    QStringList sourceColumns;
    // The installation's secret for ticket codes, read when the format has a code item.
    QByteArray codeSecret;
    // The correction of the printer a printer run prints on (Settings::printerCorrection), added to
    // every item's position; 0 for a preview and a file.
    float correctionX = 0;
    float correctionY = 0;
    // A run on the sample ticket takes its values from here instead of the data table.
    std::optional<QVariantMap> sample;
};

LabelState& State();

// The printers the engine prints on. The window library installs the print system's; without it the
// machine has no printer. Installing one forgets the chosen printer and its font.
void SetPrinterBackend(std::unique_ptr<PrinterBackend> backend);
PrinterBackend& Printers();

// When set, printer runs write their tickets into this PDF file instead (for the admin tool).
void SetPdfOutput(const QString& path);

// Prints (picTarget null) or previews the tickets of `arrLabelData` with the format `LabelD` (empty: the
// first stored format). True when the run ended normally; false when the format could not be loaded
// or the clerk left the run from an error report.
// `firstCell` starts a run on a partly used first sheet (PlanCells).
bool PrintLable(AppContext& ctx, qint32 hWnd, const QString& LabelD, const QString& PrimaryColumnName,
                const LabelData& arrLabelData, PreviewCanvas* picTarget = nullptr, int firstCell = 1);

// The made-up ticket a format is tried on: a value for every column of the ticket view, its number
// one that no office hands out ("樣張"), its travel and sale day `today`.
QVariantMap SampleTicket(const QDate& today);
// The mark a sample carries in every cell, so it is never taken for a ticket.
QString SampleMark();

// Prints (picTarget null) or previews one copy of a format on the sample ticket, marked as a sample in
// its cell. The ticket is stored nowhere: the run reads no sale, logs no reprint, and a code item
// carries the sample's number alone, which no check accepts. Otherwise as PrintLable.
bool PrintSample(AppContext& ctx, qint32 hWnd, const QString& labelId, PreviewCanvas* picTarget = nullptr);

// The calibration page of a format, on the printer (or the PDF file) a run of it prints on, moved by
// that printer's correction as tickets are: millimetre rulers along the sheet's top and left edges
// (a tick a millimetre, longer every 5 and 10, numbered every 10) and a cross 10 mm wide 10 mm inside
// the top-left corner of every cell, its position written beside it. Measured on the paper, the
// crosses tell the correction the printer needs. False after a warning, as PrintLable.
bool PrintCalibration(AppContext& ctx, qint32 hWnd, const QString& labelId);

// Where the last printer run's tickets went, said as the clerk reads it: the printer queue's name, or
// the PDF file written (because the machine has no printer, or a file was asked for); empty when
// the run printed nothing.
QString LastDestinationText();

// While one lives, a run that falls back to a PDF file leaves the telling to its caller, which names
// the file in its own message (LastDestinationText), so the clerk confirms once.
class CallerTellsDestination
{
  public:
    CallerTellsDestination();
    ~CallerTellsDestination();
    CallerTellsDestination(const CallerTellsDestination&) = delete;
    CallerTellsDestination& operator=(const CallerTellsDestination&) = delete;

  private:
    bool mSaved = false;
};

// Loads a format and prepares the printer for it; false after a warning.
bool Initial(AppContext& ctx, qint32 hWnd, const QString& LabelID);
// Closes what Initial opened; safe to call at any time.
void Finish();

// Draws one ticket in the current cell.
void PrintLabelItem(AppContext& ctx, const QString& LabelID, const QString& PrimaryKey);
// The text an item prints for a key.
QString GetItemText(AppContext& ctx, const QString& LabelID, const QString& ColumnName,
                    const QString& PrimaryKey, const QString& FormatText);
// Draws one text at a page position with the item's font and alignment (0 left, 1 right, 2 centre).
void PrintText(const QString& Text, float X, float Y, const LabelFont& Font, qint16 Alignment);
// Prepares the preview picture of the run.
void InitialPreview();

// The cell of each copy of a run, worked out before anything is drawn.
struct CellPlacement
{
    int entry = 0; // index into the run's entries
    qint16 col = 1;
    qint16 row = 1;
    bool newPageBefore = false;
};
// Cells fill a sheet row by row; a new page starts only when a further ticket needs one. A preview
// stops at the first full sheet. A count of columns or rows below 1 counts as 1.
// `firstCell` (from 1, row by row) is where the first ticket goes on the first sheet, for a sheet that is
// partly used already; out of the sheet's range it is the first cell.
QList<CellPlacement> PlanCells(qint16 cols, qint16 rows, const QList<qint16>& copies, bool preview,
                               int firstCell = 1);

} // namespace modLabel
