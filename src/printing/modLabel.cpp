/*
 * Prints tickets from a label format stored in the database onto a printer, a PDF file or a
 * preview box. A run passes its data through the one object returned by State(): Initial() loads
 * the format's header and items and settles the printer, PlanCells() turns the requested copies
 * into cells, and PrintLabelItem() draws a cell by looking up its values and passing them to
 * PrintText() or PrintCode(). Both of those draw on whatever canvas() returns, so the preview flag
 * and its target, or the opened print canvas, must be in place before the first item. Finish()
 * then drops the run's data, while the chosen printer, the printer font and the record of the last
 * destination stay for later calls. PrintSample() runs the same path with made-up values, and
 * PrintCalibration() shares the setup but draws rulers and crosses instead of items.
 */
#include "printing/modLabel.h"

#include "core/ErrorReport.h"
#include "core/Fonts.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "core/Settings.h"
#include "core/StoredDate.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/modDB.h"
#include "printing/PdfCanvas.h"
#include "printing/PreviewCanvas.h"
#include "printing/PrinterBackend.h"
#include "printing/QrSymbol.h"
#include "printing/TicketCode.h"
#include "printing/VarFormat.h"
#include "printing/modPrint.h"
#include "printing/modPrinterSet.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace modLabel {

namespace {

const QString kNl = QStringLiteral("\r\n");
const QString kSource = QStringLiteral("modLabel");
// The face every run starts with; installFontSubstitutes() maps it onto the Ming face.
const QString kDefaultFace = Faces::defaultFace();
// The size a printer's font has before any item sets one.
constexpr double kPrinterPointSize = 10;
// The size the preview box starts with, before scaling.
constexpr double kPreviewPointSize = 12;

// Built on first use and filled with NoPrinters from the start, so Printers() can dereference it
// without a null check.
std::unique_ptr<PrinterBackend>& backendSlot()
{
    static std::unique_ptr<PrinterBackend> backend = std::make_unique<NoPrinters>();
    return backend;
}

// While this is not empty, print runs go to this file even when a printer is chosen; see
// openPrinterCanvas().
QString& pdfOutput()
{
    static QString path;
    return path;
}

// While true, a run that fell back to a PDF file does not show its own message about where the
// file went.
bool& callerTells()
{
    static bool tells = false;
    return tells;
}

// Used whenever the current printer changes, so that no face or size set on the former printer
// carries over to the new one.
QFont printerDefaultFont()
{
    QFont f;
    Faces::applyFace(f, kDefaultFace);
    f.setPointSizeF(kPrinterPointSize);
    return f;
}

// The pointer is borrowed: Initial() sets it and Finish() clears it. A lookup outside that span
// ends in a reported error instead of a null dereference.
Database& connection()
{
    LabelState& s = State();
    if (!s.cnnLabel) {
        throw QrlError(91, QStringLiteral("標籤列印的資料庫連線未開啟"), kSource);
    }
    return *s.cnnLabel;
}

// Drawing code asks here for its target, so the same item code serves preview and print. The
// preview box belongs to the caller, while the print canvas is owned by the state.
LabelCanvas& canvas()
{
    LabelState& s = State();
    if (s.bolPreview) {
        if (!s.picTarget) {
            throw QrlError(91, QStringLiteral("沒有預覽圖框"), kSource);
        }
        return *s.picTarget;
    }
    if (!s.canvas) {
        throw QrlError(482, QStringLiteral("印表機未就緒"), kSource);
    }
    return *s.canvas;
}

// A file name in the tickets folder that no earlier run has taken.
QString ticketsFile(AppContext& ctx, const QString& labelID)
{
    QDir dir(ctx.programFolder);
    const QString folder = dir.filePath(QStringLiteral("tickets"));
    if (!QDir().mkpath(folder)) {
        throw QrlError(75, QStringLiteral("無法建立資料夾 %1").arg(folder), kSource);
    }
    // A run of characters other than ASCII letters, digits, underscores and hyphens becomes a
    // single underscore, so "A/B 1" gives "A_B_1" and an id written wholly in Chinese gives "_".
    QString id = labelID;
    id.replace(QRegularExpression(QStringLiteral(R"([^\w\-]+)")), QStringLiteral("_"));
    const QString stem =
        QStringLiteral("車票-%1-%2").arg(ctx.clock().now().toString(QStringLiteral("yyyyMMdd-HHmmss")), id);
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    // The time stamp counts whole seconds, so two runs of one format in the same second would
    // share a name. The second gets "-2", the third "-3". The chained arg() calls rely on the stem
    // holding no percent sign, which the replacement above ensures.
    for (int n = 2; QFile::exists(path); ++n) {
        path = QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
    }
    return path;
}

// The print job of a printer run; the document itself starts with the first drawing.
void openPrinterCanvas(AppContext& ctx, const QString& labelID, QString& fallbackPdf)
{
    LabelState& s = State();
    const QString title = QStringLiteral("QRL 車票 %1").arg(labelID);
    // A PDF path set by SetPdfOutput() comes before a printer, and the tickets folder is used when
    // no printer is current. That last case alone fills fallbackPdf, which the caller uses
    // afterwards to tell the clerk where the file is.
    if (!pdfOutput().isEmpty()) {
        s.canvas = std::make_unique<PdfCanvas>(pdfOutput(), s.page, title);
        s.pdfWritten = pdfOutput();
    } else if (s.currentPrinter.isEmpty()) {
        fallbackPdf = ticketsFile(ctx, labelID);
        s.canvas = std::make_unique<PdfCanvas>(fallbackPdf, s.page, title);
        s.pdfWritten = fallbackPdf;
        s.pdfForNoPrinter = true;
    } else {
        s.canvas = Printers().openCanvas(s.currentPrinter, s.page, title);
        if (!s.canvas) {
            throw QrlError(482, QStringLiteral("印表機 %1 無法列印").arg(s.currentPrinter), kSource);
        }
        // Recorded once the canvas has opened, so a printer that refuses the job is not named by
        // LastDestinationText().
        s.printedOn = s.currentPrinter;
        // This workstation's printer puts its print off by its own millimetres: every item moves by them.
        const Settings::PrinterCorrection correction = Settings::printerCorrection(s.currentPrinter);
        // Both PDF branches leave the correction at the zero that the caller set before opening
        // the canvas.
        s.correctionX = float(correction.x);
        s.correctionY = float(correction.y);
    }
}

// The lookup query of a column, with the data table and both column names checked against the
// database's own before they are quoted into it.
const QString& lookupFor(const QString& column)
{
    // The checks below run on the first use of a column in a run; later tickets take the finished
    // query from the cache. PrintLable() empties the cache at its start because another run may
    // use another table or key column.
    LabelState& s = State();
    const auto it = s.lookups.find(column);
    if (it != s.lookups.end()) {
        return it->second;
    }
    Database& db = connection();
    if (s.strSourceTableName.isEmpty() || !db.hasTable(s.strSourceTableName)) {
        throw QrlError(3078, QStringLiteral("資料庫中沒有資料表或檢視表「%1」").arg(s.strSourceTableName),
                       kSource);
    }
    // The column list is read once per run and shared by the checks of the other columns.
    if (s.sourceColumns.isEmpty()) {
        s.sourceColumns = db.columnNames(s.strSourceTableName);
    }
    const QStringList& columns = s.sourceColumns;
    auto known = [&](const QString& name) {
        for (const QString& c : columns) {
            if (c.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    };
    if (!known(s.PrimaryColumnName)) {
        throw QrlError(
            3265,
            QStringLiteral("資料來源「%1」沒有欄位「%2」").arg(s.strSourceTableName, s.PrimaryColumnName),
            kSource);
    }
    if (!known(column)) {
        throw QrlError(3265, QStringLiteral("資料來源「%1」沒有欄位「%2」").arg(s.strSourceTableName, column),
                       kSource);
    }
    // Identifiers cannot be bound as parameters, so they are quoted into the text, while the
    // ticket's key stays a placeholder. The three-argument arg() fills all places in one pass, so
    // a percent sign inside a name is not taken for a further placeholder.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                            .arg(quoteIdentifier(column), quoteIdentifier(s.strSourceTableName),
                                 quoteIdentifier(s.PrimaryColumnName));
    // The reference points into the cache and must not be kept beyond the clearing in Finish().
    return s.lookups.emplace(column, sql).first->second;
}

// The side in millimetres of an item's QR code; 0 for a text item (and for every item of a format
// stored before code items existed).
float codeSize(const LabelItemRow& row)
{
    return modDB::FieldToSingle(row.value(QStringLiteral("QRSize")), QStringLiteral("QRSize"));
}

// A code item draws the ticket code of its value as a square of its size, placed by its alignment as
// a text of that width would be.
void PrintCode(const QString& value, float X, float Y, float size, qint16 alignment)
{
    LabelState& s = State();
    float x = X;
    // Alignment 1 makes X the right edge, 2 the middle, and other values the left edge. With X at
    // 50 and a size of 20 the square starts at 30, 40 or 50.
    if (alignment == 1) {
        x = X - size;
    } else if (alignment == 2) {
        x = X - size / 2;
    }
    // A preview on an installation without a secret shows the number alone: nothing unsigned is printed.
    // The sample's code is its number alone too: it is no ticket, and no check accepts it.
    const QString code =
        s.codeSecret.isEmpty() || s.sample ? value : ticketcode::CodeFor(connection(), s.codeSecret, value);
    canvas().fillRects(QrModules(code, x, Y, size));
}

// The columns where a stored 0 stands for a ticket without a reserved seat; GetItemText() replaces
// it with words.
bool isSeatColumn(const QString& column)
{
    return column == u"車廂編號" || column == u"座位編號" || column == u"車次";
}

} // namespace

// Names match without regard to case and the first match wins. A column the row lacks gives an
// invalid QVariant, not an error, which is how formats without a QRSize column still load.
QVariant LabelItemRow::value(const QString& column) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0) {
            return values.value(i);
        }
    }
    return {};
}

// One object for the whole process, with no locking here. Each run overwrites what the former
// left, so two runs must not overlap.
LabelState& State()
{
    static LabelState state;
    return state;
}

// A null backend puts NoPrinters back, which keeps the slot filled. Forgetting the current printer
// makes the next Initial() choose among the new backend's printers instead of keeping a name that
// came from the old one.
void SetPrinterBackend(std::unique_ptr<PrinterBackend> backend)
{
    backendSlot() = backend ? std::move(backend) : std::make_unique<NoPrinters>();
    LabelState& s = State();
    s.currentPrinter.clear();
    s.currentPrinterKnown = false;
    s.printerFont = printerDefaultFont();
}

PrinterBackend& Printers()
{
    return *backendSlot();
}

// The path stays in force for later runs until it is set again; an empty path returns them to the
// printer.
void SetPdfOutput(const QString& path)
{
    pdfOutput() = path;
}

// Works after the run has ended, because Finish() leaves these fields alone. A preview does not
// clear them either, so the answer still describes the last print. A printer name comes before a
// file.
QString LastDestinationText()
{
    const LabelState& s = State();
    if (!s.printedOn.isEmpty()) {
        return QStringLiteral("車票已送至印表機「%1」").arg(s.printedOn);
    }
    // A run that drew no ticket leaves no file behind.
    if (s.pdfWritten.isEmpty() || !QFile::exists(s.pdfWritten)) {
        return {};
    }
    return (s.pdfForNoPrinter ? QStringLiteral("沒有安裝印表機，車票已存成 PDF 檔：")
                              : QStringLiteral("車票已存成 PDF 檔：")) +
           kNl + QDir::toNativeSeparators(s.pdfWritten);
}

// The former value is kept, so when one guard lives inside another, the end of the inner one does
// not switch the messages back on for the outer one.
CallerTellsDestination::CallerTellsDestination() : mSaved(callerTells())
{
    callerTells() = true;
}

CallerTellsDestination::~CallerTellsDestination()
{
    callerTells() = mSaved;
}

// Loads the format and settles the printer in steps. A step that finds something wrong sets
// bolError, the later loading steps are then skipped, and one message is shown at the end. False
// tells the caller not to draw; the callers here then run Finish().
bool Initial(AppContext& ctx, qint32 hWnd, const QString& LabelID)
{
    LabelState& s = State();
    s.intCurrentRow = 1;
    s.intCurrentCol = 0;
    bool bolError = false;
    QString strMsg;
    QString sSQL;
    QString id = LabelID;

    // The report is built when it is asked for and captures by reference, so it shows the id, the
    // query and the measures as they stand at the moment of failure.
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringList{QStringLiteral("例外程序　　　　：modLabel.Initial"),
                           QStringLiteral("hWnd　　　　　　：") + QString::number(hWnd),
                           QStringLiteral("LabelID 　　　　：") + id,
                           QStringLiteral("sSQL　　　　　　：") + sSQL,
                           QStringLiteral("strLabelID　　　：") + ctx.strLabelID,
                           QStringLiteral("strSourceTableName：") + s.strSourceTableName,
                           QStringLiteral("strPrinterName　：") + s.strPrinterName,
                           QStringLiteral("sngPaperWidth 　：") + QString::number(s.sngPaperWidth),
                           QStringLiteral("sngPaperHeight　：") + QString::number(s.sngPaperHeight),
                           QStringLiteral("sngMarginTop　　：") + QString::number(s.sngMarginTop),
                           QStringLiteral("sngMarginLeft 　：") + QString::number(s.sngMarginLeft),
                           QStringLiteral("sngLabelWidth 　：") + QString::number(s.sngLabelWidth),
                           QStringLiteral("sngLabelHeight　：") + QString::number(s.sngLabelHeight),
                           QStringLiteral("intLabelCols　　：") + QString::number(s.intLabelCols),
                           QStringLiteral("intLabelRows　　：") + QString::number(s.intLabelRows),
                           QStringLiteral("sngLabelHD　　　：") + QString::number(s.sngLabelHD),
                           QStringLiteral("sngLabelVD　　　：") + QString::number(s.sngLabelVD)}
            .join(kNl);
    });

    // This comes first because the queries below go through connection(), which throws until the
    // pointer is set.
    if (!trap.run([&] { s.cnnLabel = &ctx.db(); })) {
        return false;
    }

    // Without an id the lowest LabelID is taken and written to ctx.strLabelID, where PrintLable()
    // and PrintCalibration() read it back. An id passed in leaves ctx.strLabelID untouched.
    if (id.isEmpty()) {
        if (!trap.run([&] {
                sSQL =
                    QStringLiteral(R"(SELECT "LabelID" FROM "HeadLabelFormat" ORDER BY "LabelID" LIMIT 1)");
                const QVariant first = connection().scalar(sSQL);
                id = modDB::FieldToString(first);
                ctx.strLabelID = id;
                if (id.isEmpty()) {
                    bolError = true;
                    strMsg = QStringLiteral("無任何自訂標籤格式");
                }
            })) {
            return false;
        }
        // An ignored error lets run() return true with the id still empty, and the header query
        // must not run with that.
        if (trap.lastIgnored() && id.isEmpty()) {
            bolError = true;
        }
    }

    if (!bolError) {
        if (!trap.run([&] {
                sSQL = QStringLiteral(
                    R"(SELECT "DataTable", "PrinterName", "PaperWidth", "PaperHeight", "MarginTop", )"
                    R"("MarginLeft", "LabelWidth", "LabelHeight", "LabelCols", "LabelRows", "LabelHD", )"
                    R"("LabelVD" FROM "HeadLabelFormat" WHERE "LabelID" = ?)");
                Query q(connection(), sSQL, {id});
                if (!q.next()) {
                    // A format deleted, or a code that names none: said, never an empty box.
                    bolError = true;
                    strMsg =
                        QStringLiteral("找不到車票列印格式「") + id +
                        QStringLiteral(
                            "」\r\n\r\n請至【車票列印格式】確認格式，或至【系統設定】指定預設的車票列印格式");
                } else {
                    s.strSourceTableName = modDB::FieldToString(q.value(0));
                    s.strPrinterName = modDB::FieldToString(q.value(1));
                    s.sngPaperWidth = modDB::FieldToSingle(q.value(2), QStringLiteral("PaperWidth"));
                    s.sngPaperHeight = modDB::FieldToSingle(q.value(3), QStringLiteral("PaperHeight"));
                    s.sngMarginTop = modDB::FieldToSingle(q.value(4), QStringLiteral("MarginTop"));
                    s.sngMarginLeft = modDB::FieldToSingle(q.value(5), QStringLiteral("MarginLeft"));
                    s.sngLabelWidth = modDB::FieldToSingle(q.value(6), QStringLiteral("LabelWidth"));
                    s.sngLabelHeight = modDB::FieldToSingle(q.value(7), QStringLiteral("LabelHeight"));
                    s.intLabelCols = modDB::FieldToInteger(q.value(8), QStringLiteral("LabelCols"));
                    s.intLabelRows = modDB::FieldToInteger(q.value(9), QStringLiteral("LabelRows"));
                    s.sngLabelHD = modDB::FieldToSingle(q.value(10), QStringLiteral("LabelHD"));
                    s.sngLabelVD = modDB::FieldToSingle(q.value(11), QStringLiteral("LabelVD"));
                }
            })) {
            return false;
        }
    }

    if (!bolError) {
        if (!trap.run([&] {
                // The designer's order, which later items' font carry-over depends on.
                sSQL = QStringLiteral(
                           R"(SELECT %1 FROM "DetailLabelFormat" WHERE "LabelID" = ? ORDER BY "ItemNo")")
                           .arg(columnList(connection(), QStringLiteral("DetailLabelFormat")));
                // The rows of an earlier run must go first, or its items would be drawn along with
                // this format's.
                s.rsLabelDetail.clear();
                Query q(connection(), sSQL, {id});
                const QStringList columns = q.columnNames();
                while (q.next()) {
                    LabelItemRow row;
                    row.columns = columns;
                    for (int i = 0; i < columns.size(); ++i) {
                        row.values.append(q.value(i));
                    }
                    s.rsLabelDetail.append(row);
                }
                // Set after the last row is read; PrintLabelItem() refuses to draw while it is
                // false.
                s.detailOpen = true;
            })) {
            return false;
        }
        if (s.rsLabelDetail.isEmpty()) {
            bolError = true;
            strMsg = QStringLiteral("車票列印格式「") + id +
                     QStringLiteral("」沒有任何列印項目\r\n\r\n請至【車票列印格式】為格式加入列印項目");
        }
    }

    if (!bolError) {
        if (!trap.run([&] {
                const QStringList names = Printers().printerNames();
                // An empty current printer counts as still valid as long as no printer is
                // installed. Once one appears, the test fails and a printer is chosen again.
                const bool stillInstalled =
                    s.currentPrinterKnown &&
                    (s.currentPrinter.isEmpty() ? names.isEmpty() : names.contains(s.currentPrinter));
                if (!stillInstalled) {
                    // At first, and when the chosen printer has gone, the system's default is in force.
                    QString fallback = Printers().defaultPrinterName();
                    // A default that is not in the list gives way to the first printer listed, and
                    // with an empty list to an empty name, which later sends the run to a PDF
                    // file.
                    if (!names.contains(fallback)) {
                        fallback = names.isEmpty() ? QString() : names.first();
                    }
                    s.currentPrinter = fallback;
                    s.currentPrinterKnown = true;
                    s.printerFont = printerDefaultFont();
                }
                // The format's own printer overrides the current one if it is installed. With
                // printers A and B, A current and a format that names B, the run goes to B; if the
                // format names C, it stays on A.
                for (const QString& name : names) {
                    if (name == s.strPrinterName) {
                        // The font is reset on a real change of printer alone, so further runs on
                        // the same printer keep the size the last run left.
                        if (name != s.currentPrinter) {
                            s.currentPrinter = name;
                            s.printerFont = printerDefaultFont();
                        }
                        break;
                    }
                }
            })) {
            return false;
        }
    }

    // Bold, italic, strikeout and the face return to their defaults here, but the size is left
    // alone: an item without a size of its own takes it from what was printed before.
    s.printerFont.setBold(false);
    s.printerFont.setItalic(false);
    Faces::applyFace(s.printerFont, kDefaultFace);
    s.printerFont.setStrikeOut(false);

    if (!bolError) {
        // The form is named after the format, so format A1 asks for "CSLB-A1" in the paper size
        // just read from its header.
        if (!modPrinterSet::UseFormSize(ctx, hWnd, QStringLiteral("CSLB-") + id, s.sngPaperWidth,
                                        s.sngPaperHeight)) {
            bolError = true;
        }
    }

    if (bolError) {
        ctx.ui().message(strMsg, QStringLiteral("標籤列印初始化錯誤"), MsgIcon::Warning);
        return false;
    }
    return true;
}

// Ends a run, successful or not. The canvas is destroyed here, so a print must have called end()
// before. The secret is cleared so that it does not outlast the run that read it.
void Finish()
{
    LabelState& s = State();
    s.rsLabelDetail.clear();
    s.detailOpen = false;
    s.cnnLabel = nullptr;
    s.lookups.clear();
    s.sourceColumns.clear();
    s.canvas.reset();
    s.picTarget = nullptr;
    s.bolPreview = false;
    s.codeSecret.clear();
}

// Works out the places without drawing, one placement per copy. With 2 columns, 2 rows and copies
// {3, 2}, the first entry takes column 1 and 2 of row 1 and column 1 of row 2; the second takes
// column 2 of row 2, then column 1 of row 1 on a new page.
QList<CellPlacement> PlanCells(qint16 cols, qint16 rows, const QList<qint16>& copies, bool preview,
                               int firstCell)
{
    // A format stored with zero or negative counts is treated as one cell, which also keeps the
    // divisions below from dividing by zero.
    cols = std::max<qint16>(cols, 1);
    rows = std::max<qint16>(rows, 1);
    QList<CellPlacement> plan;
    // firstCell counts from 1 along the rows, for sheets whose first labels are used up. With 3
    // columns and 2 rows, 4 skips three cells and starts at column 1 of row 2. A number outside
    // the sheet skips nothing.
    const int skipped = firstCell >= 1 && firstCell <= int(cols) * int(rows) ? firstCell - 1 : 0;
    // The position is the cell before the first free one, because the loop steps forward before it
    // places a copy.
    qint16 col = qint16(skipped % cols);
    qint16 row = qint16(skipped / cols + 1);
    for (int entry = 0; entry < copies.size(); ++entry) {
        for (qint16 k = 0; k < copies.at(entry); ++k) {
            CellPlacement p;
            p.entry = entry;
            ++col;
            if (col > cols) {
                col = 1;
                ++row;
                if (row > rows) {
                    // The preview box shows one sheet, so planning stops where a second would
                    // begin.
                    if (preview) {
                        return plan;
                    }
                    // The break is tied to the first copy of the new page, so a run that exactly
                    // fills its last sheet does not add a blank one.
                    p.newPageBefore = true;
                    row = 1;
                }
            }
            p.col = col;
            p.row = row;
            plan.append(p);
        }
    }
    return plan;
}

// Needs picTarget and the paper size in the state. The smaller of the two ratios is taken so that
// the whole sheet fits: paper of 100 by 60 mm in a box of 50 by 60 mm gives 0.5 and 1, hence 0.5.
// A paper side of zero gives a ratio of 0 instead of a division by zero.
void InitialPreview()
{
    LabelState& s = State();
    PreviewCanvas& box = *s.picTarget;
    const QSizeF inner = box.innerSizeMm();
    const float rx = s.sngPaperWidth != 0 ? float(inner.width()) / s.sngPaperWidth : 0;
    const float ry = s.sngPaperHeight != 0 ? float(inner.height()) / s.sngPaperHeight : 0;
    s.sngPreviewScale = ry < rx ? ry : rx;
    // The preview starts from a new font, not from the printer's, so what was printed before does
    // not change how it looks.
    s.font = QFont();
    Faces::applyFace(s.font, kDefaultFace);
    if (s.sngPreviewScale > 0) {
        s.font.setPointSizeF(kPreviewPointSize);
    }
    box.prepare(s.sngPaperWidth, s.sngPaperHeight, s.sngPreviewScale);
}

// The font is shared by the items of a run. An empty name or a size of 0 keeps what the item
// before it used, which is why the order of items matters, while the four style flags are set anew
// each time.
void PrintText(const QString& Text, float X, float Y, const LabelFont& Font, qint16 Alignment)
{
    LabelState& s = State();
    QFont& f = s.font;
    if (!Font.Name.isEmpty()) {
        Faces::applyFace(f, Font.Name);
    }
    if (Font.Size > 0) {
        f.setPointSizeF(Font.Size);
    }
    f.setBold(Font.Bold);
    f.setItalic(Font.Italic);
    f.setUnderline(Font.Underline);
    f.setStrikeOut(Font.StrikeOut);
    LabelCanvas& c = canvas();
    // The width must be measured after the font is set, on the canvas that will draw the text.
    // With X at 50 and a width of 12, alignment 1 starts the text at 38 and alignment 2 at 44.
    const float W = float(c.textWidth(Text, f));
    float x = X;
    if (Alignment == 1) {
        x = X - W;
    } else if (Alignment == 2) {
        x = X - W / 2;
    }
    c.drawText(x, Y, Text, f);
}

// Finds the text of one item: a fixed text as it stands, otherwise the sample's value or the
// database's, with the seat wording and then the pattern applied to it.
QString GetItemText(AppContext& ctx, const QString& LabelID, const QString& ColumnName,
                    const QString& PrimaryKey, const QString& FormatText)
{
    Q_UNUSED(ctx);
    Q_UNUSED(LabelID);
    if (ColumnName.isEmpty()) {
        // A fixed text prints as it is written: read as its own pattern, its digits and letters would
        // turn into placeholders.
        return FormatText;
    }
    // A stored date stays a date, so that date patterns and named date formats read it as one and an
    // item without a pattern prints it in the office's form; every other value is looked up as text.
    QVariant value;
    if (const auto& sample = State().sample) {
        // Sample names match without regard to case, as the database's column names do in
        // lookupFor(). A column the sample lacks leaves the value invalid, and formatting goes on
        // with that.
        for (auto it = sample->cbegin(); it != sample->cend(); ++it) {
            if (it.key().compare(ColumnName, Qt::CaseInsensitive) == 0) {
                value = it.value();
            }
        }
        if (value.typeId() != QMetaType::QDate && value.typeId() != QMetaType::QDateTime) {
            value = modDB::FieldToString(value);
        }
    } else {
        Query q(connection(), lookupFor(ColumnName), {PrimaryKey});
        // A key without a row is no error here: the value stays invalid and is formatted like an
        // absent one.
        if (q.next()) {
            value = StoredDate::asDate(q.value(0));
            if (value.typeId() != QMetaType::QDate && value.typeId() != QMetaType::QDateTime) {
                value = modDB::FieldToString(value);
            }
        }
    }
    // This is done before the pattern, so a pattern on a seat column is applied to the words and
    // not to the 0.
    if (isSeatColumn(ColumnName) && modDB::FieldToString(value) == QLatin1String("0")) {
        value = QStringLiteral("(不對號)");
    }
    if (FormatText.isEmpty()) {
        return StoredDate::displayText(value);
    }
    return VarFormat(value, FormatText);
}

// Draws one ticket into one cell. The cell is not a parameter: the caller puts its column and row
// into the state first.
void PrintLabelItem(AppContext& ctx, const QString& LabelID, const QString& PrimaryKey)
{
    LabelState& s = State();
    if (!s.detailOpen) {
        throw QrlError(91, QStringLiteral("標籤格式的項目未載入"), kSource);
    }
    for (const LabelItemRow& row : std::as_const(s.rsLabelDetail)) {
        // A refusal of a stored value names its column.
        const auto stored = [&row](const char* column, auto reader) {
            const QString name = QString::fromLatin1(column);
            return reader(row.value(name), name);
        };
        const QString ColumnName = modDB::FieldToString(row.value(QStringLiteral("ColumnName")));
        const QString FormatText = modDB::FieldToString(row.value(QStringLiteral("FormatText")));
        const float SetX = stored("SetX", modDB::FieldToSingle);
        const float SetY = stored("SetY", modDB::FieldToSingle);
        const qint16 Alignment = stored("Alignment", modDB::FieldToInteger);
        LabelFont font;
        font.Name = modDB::FieldToString(row.value(QStringLiteral("FontName")));
        font.Size = stored("FontSize", modDB::FieldToInteger);
        font.Bold = stored("FontBold", modDB::FieldToBoolean);
        font.Underline = stored("FontUnderline", modDB::FieldToBoolean);
        font.Italic = stored("FontItalic", modDB::FieldToBoolean);
        font.StrikeOut = stored("FontStrikeOut", modDB::FieldToBoolean);
        const QString Text = GetItemText(ctx, LabelID, ColumnName, PrimaryKey, FormatText);
        // A size above 0 makes the item a code. It then skips PrintText() and leaves the shared
        // font alone, so the next text item carries on from the last text before the code.
        if (const float size = codeSize(row); size > 0) {
            PrintCode(Text, modPrint::GetCurrentX(SetX), modPrint::GetCurrentY(SetY), size, Alignment);
            continue;
        }
        PrintText(Text, modPrint::GetCurrentX(SetX), modPrint::GetCurrentY(SetY), font, Alignment);
    }
    if (s.sample) {
        // Over the cell's middle, in the default face, so that no item of the format hides it.
        LabelFont mark;
        mark.Name = Faces::defaultFace();
        mark.Size = 16;
        mark.Bold = true;
        // The position is counted within the cell: a label of 80 by 50 mm gets the mark centred on
        // 40 mm across, at 22 mm down.
        PrintText(SampleMark(), modPrint::GetCurrentX(s.sngLabelWidth / 2),
                  modPrint::GetCurrentY(s.sngLabelHeight / 2 - 3), mark, 2);
    }
}

// Prints one sheet with millimetre rulers along the top and left edges and a cross in each cell of
// the format, labelled with its intended position. Measuring the crosses on paper shows how far
// the print is off. It reads no ticket, so it needs no key and no code secret.
bool PrintCalibration(AppContext& ctx, qint32 hWnd, const QString& labelId)
{
    LabelState& s = State();
    s.canvas.reset();
    s.correctionX = 0;
    s.correctionY = 0;
    s.printedOn.clear();
    s.pdfWritten.clear();
    s.pdfForNoPrinter = false;
    // canvas() would look for a preview box if an earlier run had left this flag set.
    s.bolPreview = false;
    s.picTarget = nullptr;
    if (!Initial(ctx, hWnd, labelId)) {
        Finish();
        return false;
    }
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringLiteral("例外程序　　　　：modLabel.PrintCalibration") + kNl +
               QStringLiteral("LabelD　　　　　：") + labelId;
    });
    QString fallbackPdf;
    s.font = s.printerFont;
    const bool drawn = trap.run([&] {
        const QString id = labelId.isEmpty() ? ctx.strLabelID : labelId;
        openPrinterCanvas(ctx, id, fallbackPdf);
        LabelCanvas& c = canvas();
        // Read after the canvas is opened, since that step fetches the printer's correction. The
        // rulers, crosses and numbers are all moved by it.
        const double dx = s.correctionX;
        const double dy = s.correctionY;
        constexpr double line = 0.2;
        // Clear of the rulers, whose longest ticks are 6 mm.
        constexpr double kCrossInset = 10;
        QFont numbers = s.font;
        Faces::applyFace(numbers, Faces::defaultFace());
        numbers.setPointSizeF(6);
        numbers.setBold(false);
        QList<QRectF> marks;
        // Tick lengths tell tens, fives and single millimetres apart: 20 gives 6 mm, 25 gives 4 mm
        // and 23 gives 2 mm.
        const auto tick = [](int mm) { return mm % 10 == 0 ? 6.0 : mm % 5 == 0 ? 4.0 : 2.0; };
        for (int mm = 0; mm <= int(s.sngPaperWidth); ++mm) {
            // Half the line's thickness is taken off so that its middle lies on the millimetre:
            // the tick for 10 runs from 9.9 to 10.1.
            marks << QRectF(dx + mm - line / 2, dy, line, tick(mm));
        }
        for (int mm = 0; mm <= int(s.sngPaperHeight); ++mm) {
            marks << QRectF(dx, dy + mm - line / 2, tick(mm), line);
        }
        struct Cross
        {
            double x;
            double y;
        };
        QList<Cross> crosses;
        for (int row = 1; row <= std::max<int>(s.intLabelRows, 1); ++row) {
            for (int col = 1; col <= std::max<int>(s.intLabelCols, 1); ++col) {
                // With a margin of 5, labels 80 wide and a gap of 2, the cross of column 2 lies at
                // 5 + 82 + 10 = 97 mm.
                const double x = s.sngMarginLeft + (col - 1) * (s.sngLabelWidth + s.sngLabelHD) + kCrossInset;
                const double y = s.sngMarginTop + (row - 1) * (s.sngLabelHeight + s.sngLabelVD) + kCrossInset;
                // Kept without the correction, so the number printed beside the cross is the place
                // it should have on the paper; the correction is added when it is drawn.
                crosses << Cross{x, y};
                marks << QRectF(dx + x - 5, dy + y - line / 2, 10, line)
                      << QRectF(dx + x - line / 2, dy + y - 5, line, 10);
            }
        }
        c.fillRects(marks);
        for (int mm = 10; mm <= int(s.sngPaperWidth); mm += 10) {
            c.drawText(dx + mm + 0.5, dy + 4, QString::number(mm), numbers);
        }
        for (int mm = 10; mm <= int(s.sngPaperHeight); mm += 10) {
            c.drawText(dx + 6.5, dy + mm - 1.2, QString::number(mm), numbers);
        }
        for (const Cross& cross : std::as_const(crosses)) {
            c.drawText(dx + cross.x + 1, dy + cross.y + 1,
                       QStringLiteral("%1, %2 mm").arg(cross.x).arg(cross.y), numbers);
        }
        // Inside the trap, so a job that fails while closing is reported and aborted like one that
        // fails while drawing.
        c.end();
    });
    if (!drawn) {
        // The canvas is still null if opening it was what failed.
        if (s.canvas) {
            s.canvas->abort();
        }
        Finish();
        return false;
    }
    Finish();
    if (!fallbackPdf.isEmpty() && QFile::exists(fallbackPdf) && !callerTells()) {
        ctx.ui().message(QStringLiteral("沒有安裝印表機，校正頁已存成 PDF 檔：") + kNl +
                             QDir::toNativeSeparators(fallbackPdf),
                         QStringLiteral("校正頁"), MsgIcon::Information);
    }
    return true;
}

// The keys are column names of the ticket source, which GetItemText() looks up in place of the
// database. Dates are stored as dates so that date patterns work on them, and train, carriage and
// seat are not 0, so they print as numbers.
QVariantMap SampleTicket(const QDate& today)
{
    QVariantMap t;
    t.insert(QStringLiteral("車票編號"), QStringLiteral("樣張"));
    t.insert(QStringLiteral("交易編號"), QStringLiteral("樣張"));
    t.insert(QStringLiteral("購票日期"), QDateTime(today, QTime(8, 0)));
    t.insert(QStringLiteral("乘車日期"), today);
    t.insert(QStringLiteral("車線"), 1);
    t.insert(QStringLiteral("車線名稱"), QStringLiteral("主線"));
    t.insert(QStringLiteral("車次"), 5);
    t.insert(QStringLiteral("起站代碼"), QStringLiteral("A001"));
    t.insert(QStringLiteral("起站名稱"), QStringLiteral("起站（樣張）"));
    t.insert(QStringLiteral("起站英文名稱"), QStringLiteral("SAMPLE FROM"));
    t.insert(QStringLiteral("迄站代碼"), QStringLiteral("A002"));
    t.insert(QStringLiteral("迄站名稱"), QStringLiteral("迄站（樣張）"));
    t.insert(QStringLiteral("迄站英文名稱"), QStringLiteral("SAMPLE TO"));
    t.insert(QStringLiteral("車種"), 1);
    t.insert(QStringLiteral("車種名稱"), QStringLiteral("翠嶺號"));
    t.insert(QStringLiteral("車廂編號"), 1);
    t.insert(QStringLiteral("座位編號"), 1);
    t.insert(QStringLiteral("票別"), 1);
    t.insert(QStringLiteral("票別名稱"), QStringLiteral("全票"));
    t.insert(QStringLiteral("車程別"), 0);
    t.insert(QStringLiteral("車程名稱"), QStringLiteral("單程"));
    t.insert(QStringLiteral("票價"), 0);
    t.insert(QStringLiteral("退票"), 0);
    t.insert(QStringLiteral("補印次數"), 0);
    return t;
}

QString SampleMark()
{
    return QStringLiteral("樣張　非乘車票");
}

// While the sample is set, items take their values from it, codes are left unsigned and the mark
// is drawn over the cell. The key is not looked up, but it must not be empty, because PrintLable()
// prints no copies for an empty key.
bool PrintSample(AppContext& ctx, qint32 hWnd, const QString& labelId, PreviewCanvas* picTarget)
{
    LabelState& s = State();
    s.sample = SampleTicket(ctx.clock().today());
    // The destructor removes the sample on every way out, an exception included; left in place, it
    // would replace the values of real tickets in the next run.
    struct Forget
    {
        ~Forget() { State().sample.reset(); }
    } forget;
    return PrintLable(ctx, hWnd, labelId, QStringLiteral("車票編號"),
                      {{QStringLiteral("樣張"), QStringLiteral("1")}}, picTarget);
}

// Runs a whole print or, with picTarget, a preview. The copy counts are read and the cells planned
// before the first item is drawn, then the plan is followed cell by cell. False means that the run
// was stopped.
bool PrintLable(AppContext& ctx, qint32 hWnd, const QString& LabelD, const QString& PrimaryColumnName,
                const LabelData& arrLabelData, PreviewCanvas* picTarget, int firstCell)
{
    LabelState& s = State();
    // A run that was left keeps its unsent document until here; it is dropped, never sent.
    s.canvas.reset();
    s.lookups.clear();
    s.sourceColumns.clear();
    s.PrimaryColumnName = PrimaryColumnName;
    s.correctionX = 0;
    s.correctionY = 0;
    // A preview leaves the record of the last print as it was.
    if (!picTarget) {
        s.printedOn.clear();
        s.pdfWritten.clear();
        s.pdfForNoPrinter = false;
    }

    if (!Initial(ctx, hWnd, LabelD)) {
        Finish();
        return false;
    }

    // A format with a code item needs the installation's secret; without one nothing is printed (the
    // designer's preview still shows where the code goes).
    const bool hasCode = std::any_of(s.rsLabelDetail.cbegin(), s.rsLabelDetail.cend(),
                                     [](const LabelItemRow& row) { return codeSize(row) > 0; });
    if (hasCode) {
        s.codeSecret = installconfig::ReadCodeSecret(ctx.programFolder);
        if (s.codeSecret.isEmpty() && !picTarget && !s.sample) {
            ctx.ui().message(ticketcode::MissingSecretText(), QStringLiteral("標籤列印初始化錯誤"),
                             MsgIcon::Warning);
            Finish();
            return false;
        }
    }

    qint32 I = 0;
    qint16 intLabelItems = 0;
    qint16 intItemIndex = 0;
    QString strPrimaryKey;
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringList{QStringLiteral("例外程序　　　　：modLabel.PrintLable"),
                           QStringLiteral("hWnd　　　　　　：") + QString::number(hWnd),
                           QStringLiteral("LabelD　　　　　：") + LabelD,
                           QStringLiteral("PrimaryColumnName：") + PrimaryColumnName,
                           QStringLiteral("I 　　　　　　　：") + QString::number(I),
                           QStringLiteral("intLabelItems　 ：") + QString::number(intLabelItems),
                           QStringLiteral("intItemIndex　　：") + QString::number(intItemIndex),
                           QStringLiteral("strPrimaryKey 　：") + strPrimaryKey}
            .join(kNl);
    });
    // Leaving drops the unsent document: nothing of a run the clerk left is printed.
    auto leave = [&] {
        if (s.canvas) {
            s.canvas->abort();
        }
        if (!s.bolPreview) {
            s.printerFont = s.font;
        }
        return false;
    };

    // The lookups of a run read one snapshot under one lock instead of taking it per item.
    std::optional<Transaction> reading;
    if (!trap.run([&] { reading.emplace(connection()); })) {
        return leave();
    }
    // Both must be set before the first call of canvas(), which chooses its target by them.
    s.bolPreview = picTarget != nullptr;
    s.picTarget = picTarget;
    QString fallbackPdf;
    if (s.bolPreview) {
        if (!trap.run([&] { InitialPreview(); })) {
            return leave();
        }
    } else {
        s.font = s.printerFont;
        if (!trap.run(
                [&] { openPrinterCanvas(ctx, LabelD.isEmpty() ? ctx.strLabelID : LabelD, fallbackPdf); })) {
            return leave();
        }
    }

    QList<qint16> copies;
    copies.reserve(arrLabelData.size());
    // The counts are converted before anything is drawn, so one that cannot be read stops the run
    // before the first ticket.
    for (I = 0; I < arrLabelData.size(); ++I) {
        strPrimaryKey = arrLabelData.at(I).key;
        intLabelItems = 0;
        if (!strPrimaryKey.isEmpty()) {
            if (!trap.run([&] {
                    intLabelItems =
                        modDB::FieldToInteger(arrLabelData.at(I).copies, QStringLiteral("列印張數"));
                })) {
                return leave();
            }
        }
        // Entries without a key and negative counts are added as 0 instead of being left out,
        // because the plan's entry numbers index both this list and arrLabelData.
        copies.append(std::max<qint16>(intLabelItems, 0));
    }

    const QString labelID = LabelD.isEmpty() ? ctx.strLabelID : LabelD;
    const QList<CellPlacement> plan =
        PlanCells(s.intLabelCols, s.intLabelRows, copies, s.bolPreview, firstCell);
    int lastEntry = -1;
    for (const CellPlacement& p : plan) {
        I = p.entry;
        strPrimaryKey = arrLabelData.at(I).key;
        intLabelItems = copies.at(I);
        // Numbers the copies within an entry for the error report: entries 0, 0, 1 give 1, 2, 1.
        // Starting lastEntry at -1 makes the first placement count as a new entry.
        intItemIndex = p.entry == lastEntry ? qint16(intItemIndex + 1) : qint16(1);
        lastEntry = p.entry;
        if (p.newPageBefore) {
            if (!trap.run([&] { canvas().newPage(); })) {
                return leave();
            }
        }
        // Set for each placement before PrintLabelItem(), which is not told its cell in any other
        // way.
        s.intCurrentCol = p.col;
        s.intCurrentRow = p.row;
        if (!trap.run([&] { PrintLabelItem(ctx, labelID, strPrimaryKey); })) {
            return leave();
        }
    }

    if (!s.bolPreview) {
        if (!trap.run([&] {
                if (s.canvas) {
                    // Closes the document. It must come before Finish(), which destroys the
                    // canvas.
                    s.canvas->end();
                }
            })) {
            return leave();
        }
        // Hands the last item's font to the next run on this printer; Initial() resets the style
        // and face but not the size.
        s.printerFont = s.font;
    }
    // The run only read: letting go of the snapshot is all that remains.
    reading.reset();
    Finish();
    // Told after the canvas is gone, and only if the file exists, since a run without tickets
    // leaves none. fallbackPdf is a local, so Finish() does not clear it.
    if (!fallbackPdf.isEmpty() && QFile::exists(fallbackPdf) && !callerTells()) {
        ctx.ui().message(QStringLiteral("沒有安裝印表機，車票已存成 PDF 檔：") + kNl +
                             QDir::toNativeSeparators(fallbackPdf),
                         QStringLiteral("車票列印"), MsgIcon::Information);
    }
    return true;
}

} // namespace modLabel
