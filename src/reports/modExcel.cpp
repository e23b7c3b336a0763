#include "reports/modExcel.h"

#include "core/DataFiles.h"
#include "core/Interaction.h"
#include "core/QrlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace modExcel {

namespace {

const QString kSource = QStringLiteral("modExcel");
// Excel's default palette colour 15, the grey of a heading row.
constexpr lxw_color_t kHeadingGrey = 0xC0C0C0;
// A4; the zoom table below is made for it.
constexpr uint8_t kPaperA4 = 9;
// Margins in centimetres: room for the printer's unprintable edge and for the footer line.
constexpr double kMarginLeftCm = 0.6;
constexpr double kMarginRightCm = 0.6;
constexpr double kMarginTopCm = 1.9;
constexpr double kMarginBottomCm = 1.9;
constexpr double kMarginFooterCm = 0.8;
constexpr int kDefaultZoom = 100;
// The desktop's spreadsheet program lays a column out about 7 % wider than its nominal width: widths
// are handled as printed, and the nominal width written is the printed one less that share.
constexpr double kPrintedWidthFactor = 1.07;
// Column widths are counted in the digit width of the workbook's standard font: 7 pixels, plus
// 5 pixels of cell padding, at 0.75 points per pixel.
constexpr double kDigitPixels = 7.0;
constexpr double kPaddingPixels = 5.0;
constexpr double kPointsPerPixel = 0.75;
// Arial 11 runs about a tenth wider than the standard font; one character of air on each column.
constexpr double kTextWidthFactor = 1.1;
constexpr double kSpareCharacters = 1.0;
constexpr double kGridFontSize = 11.0;
constexpr double kTitleFontSize = 18.0;
constexpr double kSubtitleFontSize = 16.0;
// Row heights fitted to their font, with room for the Chinese faces' taller glyphs.
constexpr double kRowHeightFactor = 1.5;

double toInches(double cm)
{
    return cm / 2.54;
}

double charsToPoints(double chars)
{
    return (std::floor(chars * kDigitPixels + 0.5) + kPaddingPixels) * kPointsPerPixel;
}

double pointsToChars(double points)
{
    return std::max(0.0, (points / kPointsPerPixel - kPaddingPixels) / kDigitPixels);
}

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Characters of the standard width a text takes: Chinese and full-width forms count double.
double displayWidth(const QString& text)
{
    double width = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x1100) {
            width += 1.0;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        width += isWide(c) ? 2.0 : 1.0;
    }
    return width;
}

// The cause in the clerk's words; the step and the library's own words follow for whoever mends it.
[[noreturn]] void fail(lxw_error error, const QString& step)
{
    QString cause;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        cause = QStringLiteral("記憶體不足，活頁簿無法產生");
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        cause = QStringLiteral("活頁簿檔案無法寫入，請確認磁碟空間與資料夾的寫入權限");
        break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        cause = QStringLiteral("有一格的文字太長，活頁簿無法容納");
        break;
    default:
        cause = QStringLiteral("活頁簿無法產生");
        break;
    }
    throw QrlError(int(error),
                   QStringLiteral("%1（%2：%3）").arg(cause, step, QString::fromUtf8(lxw_strerror(error))),
                   kSource);
}

void check(lxw_error error, const QString& step)
{
    if (error != LXW_NO_ERROR) {
        fail(error, step);
    }
}

QString sheetName(const QString& title)
{
    QString name = title;
    static const QRegularExpression forbidden(QStringLiteral(R"([\[\]:*?/\\])"));
    name.replace(forbidden, QStringLiteral("_"));
    name = name.left(31).trimmed();
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

// "-?(0|[1-9][0-9]{0,14})": a whole number the sheet holds exactly.
bool isWholeNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text.at(i) == QLatin1Char('-')) {
        ++i;
    }
    const qsizetype digits = n - i;
    if (digits < 1 || digits > 15 || (digits > 1 && text.at(i) == QLatin1Char('0'))) {
        return false;
    }
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

bool anyText(const QStringList& row, int columns)
{
    for (int c = 0; c < columns; ++c) {
        if (!row.value(c).isEmpty()) {
            return true;
        }
    }
    return false;
}

// The rows of a grid held whole, up to the first empty one.
class GridRows final : public RowSource
{
  public:
    explicit GridRows(const ReportGrid& grid) : mGrid(grid) {}
    bool next(QStringList& row) override
    {
        if (mNext >= mGrid.rows.size()) {
            return false;
        }
        row = mGrid.rows.at(mNext++);
        return true;
    }

  private:
    const ReportGrid& mGrid;
    qsizetype mNext = 0;
};

// How often the caller hears how far the rows are.
constexpr qint64 kProgressEvery = 2000;

// One workbook being written: the library's handles and the cell formats made so far.
class Writer
{
  public:
    Writer(const QString& file, const QString& tmpDir) : mTmpDir(tmpDir.toLocal8Bit())
    {
        lxw_workbook_options options{};
        options.tmpdir = mTmpDir.data();
        // Each row goes to disk as the next one begins, so ten years of sales take the memory of one.
        options.constant_memory = LXW_TRUE;
        mWorkbook = workbook_new_opt(file.toLocal8Bit().constData(), &options);
        if (!mWorkbook) {
            throw QrlError(LXW_ERROR_MEMORY_MALLOC_FAILED, QStringLiteral("記憶體不足，活頁簿無法產生"),
                           kSource);
        }
    }
    ~Writer()
    {
        if (mWorkbook) {
            workbook_close(mWorkbook);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False when `progress` cancelled.
    bool write(const WorkbookReport& report, RowSource& rows, const RowProgress& progress);

    void close()
    {
        lxw_workbook* wb = mWorkbook;
        mWorkbook = nullptr;
        check(workbook_close(wb), QStringLiteral("寫入檔案"));
    }

  private:
    lxw_format* font(lxw_format* f, const char* name, double size)
    {
        format_set_font_name(f, name);
        format_set_font_size(f, size);
        return f;
    }
    lxw_format* gridFormat(bool heading, bool top, bool bottom, bool left, bool right);
    void writeGridRow(lxw_worksheet* ws, lxw_row_t row, const QStringList& cells, int cols, bool heading,
                      bool top, bool bottom);

    QByteArray mTmpDir;
    lxw_workbook* mWorkbook = nullptr;
    std::map<std::tuple<bool, bool, bool, bool, bool>, lxw_format*> mGridFormats;
    std::vector<lxw_format*> mInnerFormats;
    std::string mUtf8;
};

lxw_format* Writer::gridFormat(bool heading, bool top, bool bottom, bool left, bool right)
{
    const auto key = std::make_tuple(heading, top, bottom, left, right);
    if (auto it = mGridFormats.find(key); it != mGridFormats.end()) {
        return it->second;
    }
    lxw_format* f = font(workbook_add_format(mWorkbook), "Arial", kGridFontSize);
    format_set_top(f, top ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_bottom(f, bottom ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_left(f, left ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_right(f, right ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    if (heading) {
        format_set_bold(f);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, kHeadingGrey);
    }
    mGridFormats.emplace(key, f);
    return f;
}

// UTF-8 of a cell's text into a buffer kept from cell to cell: ten million cells make no allocation each.
const char* utf8(const QString& text, std::string& buffer)
{
    buffer.clear();
    const qsizetype n = text.size();
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = chars[i].unicode();
        if (c < 0x80) {
            buffer.push_back(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && chars[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            ++i;
        }
        if (c < 0x800) {
            buffer.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            buffer.push_back(char(0xE0 | (c >> 12)));
            buffer.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            buffer.push_back(char(0xF0 | (c >> 18)));
            buffer.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            buffer.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        buffer.push_back(char(0x80 | (c & 0x3F)));
    }
    return buffer.c_str();
}

// The value of a text isWholeNumber took.
double wholeNumber(const QString& text)
{
    qint64 value = 0;
    bool negative = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('-')) {
            negative = true;
        } else {
            value = value * 10 + (c.unicode() - u'0');
        }
    }
    return double(negative ? -value : value);
}

void Writer::writeGridRow(lxw_worksheet* ws, lxw_row_t row, const QStringList& cells, int cols, bool heading,
                          bool top, bool bottom)
{
    check(worksheet_set_row(ws, row, kGridFontSize * kRowHeightFactor, nullptr), QStringLiteral("表格列高"));
    // The formats of a row inside the frame, found once.
    if (mInnerFormats.size() != size_t(cols)) {
        mInnerFormats.clear();
        for (int c = 0; c < cols; ++c) {
            mInnerFormats.push_back(gridFormat(false, false, false, c == 0, c == cols - 1));
        }
    }
    const bool inner = !heading && !top && !bottom;
    static const QString none;
    for (int c = 0; c < cols; ++c) {
        lxw_format* f =
            inner ? mInnerFormats[size_t(c)] : gridFormat(heading, top, bottom, c == 0, c == cols - 1);
        const QString& text = c < cells.size() ? cells.at(c) : none;
        lxw_error e = LXW_NO_ERROR;
        if (text.isEmpty()) {
            e = worksheet_write_blank(ws, row, lxw_col_t(c), f);
        } else if (!heading && isWholeNumber(text)) {
            e = worksheet_write_number(ws, row, lxw_col_t(c), wholeNumber(text), f);
        } else {
            e = worksheet_write_string(ws, row, lxw_col_t(c), utf8(text, mUtf8), f);
        }
        if (e != LXW_NO_ERROR) {
            fail(e, QStringLiteral("第 %1 列第 %2 欄").arg(row + 1).arg(c + 1));
        }
    }
}

bool Writer::write(const WorkbookReport& report, RowSource& rows, const RowProgress& progress)
{
    const QStringList& headings = report.grid.headings;
    const QByteArray name = sheetName(report.title).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(mWorkbook, name.constData());
    if (!ws) {
        throw QrlError(LXW_ERROR_PARAMETER_VALIDATION, QStringLiteral("活頁簿無法加入工作表"), kSource);
    }
    const int cols = std::max(1, int(headings.size()));
    const lxw_row_t headRow = GridFirstRow - 1;

    // Rows 1 and 2: an empty title row and the report's title, centred over the grid's columns.
    lxw_format* titleFormat = font(workbook_add_format(mWorkbook), "標楷體", kTitleFontSize);
    lxw_format* subtitleFormat = font(workbook_add_format(mWorkbook), "標楷體", kSubtitleFontSize);
    for (lxw_format* f : {titleFormat, subtitleFormat}) {
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    const QByteArray title = report.title.toUtf8();
    check(worksheet_set_row(ws, 0, kTitleFontSize * kRowHeightFactor, nullptr),
          QStringLiteral("第 1 列列高"));
    if (cols > 1) {
        check(worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(cols - 1), "", titleFormat),
              QStringLiteral("第 1 列"));
    } else {
        check(worksheet_write_blank(ws, 0, 0, titleFormat), QStringLiteral("第 1 列"));
    }
    check(worksheet_set_row(ws, 1, kSubtitleFontSize * kRowHeightFactor, nullptr),
          QStringLiteral("第 2 列列高"));
    if (cols > 1) {
        check(worksheet_merge_range(ws, 1, 0, 1, lxw_col_t(cols - 1), title.constData(), subtitleFormat),
              QStringLiteral("第 2 列"));
    } else {
        check(worksheet_write_string(ws, 1, 0, title.constData(), subtitleFormat), QStringLiteral("第 2 列"));
    }

    lxw_format* lineFormat = font(workbook_add_format(mWorkbook), "Arial", kGridFontSize);
    const QByteArray line = report.line.toUtf8();
    check(worksheet_write_string(ws, 2, 0, line.constData(), lineFormat), QStringLiteral("第 3 列"));

    // The grid, framed: medium outer edges, thin inner lines; the heading row bold on grey. A row is
    // written once the next is known, so the last one gets the bottom edge. Copying stops at the
    // first row without text.
    QList<double> chars;
    for (int c = 0; c < cols; ++c) {
        chars << displayWidth(headings.value(c));
    }
    const auto nextCopied = [&](QStringList& row) { return rows.next(row) && anyText(row, cols); };
    QStringList current;
    bool have = nextCopied(current);
    writeGridRow(ws, headRow, headings, cols, true, true, !have);
    qint64 written = 0;
    while (have) {
        QStringList following;
        const bool more = nextCopied(following);
        writeGridRow(ws, headRow + lxw_row_t(written + 1), current, cols, false, false, !more);
        for (int c = 0; c < cols; ++c) {
            chars[c] = std::max(chars.at(c), displayWidth(current.value(c)));
        }
        ++written;
        if (progress && written % kProgressEvery == 0 && !progress(written)) {
            return false;
        }
        current = std::move(following);
        have = more;
    }

    double printedWidth = 0;
    for (int c = 0; c < cols; ++c) {
        const double fitted =
            charsToPoints(chars.at(c) * kTextWidthFactor + kSpareCharacters) * kPrintedWidthFactor;
        const double points = report.columnWidths.isEmpty() ? fitted : report.columnWidths.value(c, fitted);
        printedWidth += points;
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                   pointsToChars(points / kPrintedWidthFactor), nullptr),
              QStringLiteral("欄寬"));
    }

    const PageLayout page = PageLayoutForWidth(int(std::lround(printedWidth)));
    worksheet_set_paper(ws, kPaperA4);
    if (page.orientation == Orientation::Landscape) {
        worksheet_set_landscape(ws);
    } else {
        worksheet_set_portrait(ws);
    }
    worksheet_set_print_scale(ws, uint16_t(page.zoom));
    worksheet_center_horizontally(ws);
    worksheet_set_margins(ws, toInches(kMarginLeftCm), toInches(kMarginRightCm), toInches(kMarginTopCm),
                          toInches(kMarginBottomCm));
    lxw_header_footer_options footer{};
    footer.margin = toInches(kMarginFooterCm);
    const QByteArray footerText = (QStringLiteral("&C") + FooterText()).toUtf8();
    check(worksheet_set_footer_opt(ws, footerText.constData(), &footer), QStringLiteral("頁尾"));
    return true;
}

} // namespace

PageLayout PageLayoutForWidth(int widthPoints)
{
    struct Band
    {
        int upTo;
        Orientation orientation;
        int zoom;
    };
    static const Band bands[] = {
        {550, Orientation::Portrait, 100},  {565, Orientation::Portrait, 98},
        {594, Orientation::Portrait, 95},   {610, Orientation::Portrait, 90},
        {624, Orientation::Portrait, 87},   {653, Orientation::Portrait, 85},
        {809, Orientation::Landscape, 100}, {848, Orientation::Landscape, 93},
        {887, Orientation::Landscape, 90},  {926, Orientation::Landscape, 85},
        {1033, Orientation::Landscape, 80}, {1141, Orientation::Landscape, 70},
    };
    if (widthPoints <= 0) {
        return {Orientation::Portrait, kDefaultZoom};
    }
    for (const Band& b : bands) {
        if (widthPoints <= b.upTo) {
            return {b.orientation, b.zoom};
        }
    }
    return {Orientation::Landscape, 100};
}

QString FooterText()
{
    return QStringLiteral("第&\"Times New Roman,標準\"&P&\"新細明體,標準\"頁／共&\"Times New Roman,標準\"&N"
                          "&\"新細明體,標準\"頁");
}

int CopiedRowCount(const ReportGrid& grid)
{
    int n = 0;
    for (const QStringList& row : grid.rows) {
        bool any = false;
        for (int c = 0; c < grid.columnCount() && !any; ++c) {
            any = !row.value(c).isEmpty();
        }
        if (!any) {
            break;
        }
        ++n;
    }
    return n;
}

QList<double> FittedColumnWidths(const ReportGrid& grid)
{
    const int rows = CopiedRowCount(grid);
    QList<double> widths;
    for (int c = 0; c < grid.columnCount(); ++c) {
        double chars = displayWidth(grid.headings.at(c));
        for (int r = 0; r < rows; ++r) {
            chars = std::max(chars, displayWidth(grid.rows.at(r).value(c)));
        }
        widths << charsToPoints(chars * kTextWidthFactor + kSpareCharacters) * kPrintedWidthFactor;
    }
    return widths;
}

bool GridHasData(Interaction& ui, const ReportGrid& grid)
{
    if (grid.rowCount() >= 1 && grid.columnCount() > 1 &&
        (!grid.rows.first().value(0).isEmpty() || !grid.rows.first().value(1).isEmpty())) {
        return true;
    }
    ui.message(QStringLiteral("無資料，無法列印！"), QStringLiteral("列印"), MsgIcon::Warning);
    return false;
}

void WriteWorkbook(const QString& path, const WorkbookReport& report)
{
    GridRows rows(report.grid);
    WriteWorkbook(path, report, rows);
}

bool WriteWorkbook(const QString& path, const WorkbookReport& report, RowSource& rows,
                   const RowProgress& progress)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        throw QrlError(76, QStringLiteral("找不到也無法建立資料夾：%1").arg(target.absolutePath()), kSource);
    }
    // The library writes a file of its own; the finished bytes then replace the target in one step,
    // so an open or older workbook of that name is never left half written.
    QTemporaryDir work;
    if (!work.isValid()) {
        throw QrlError(75, QStringLiteral("無法建立暫存資料夾：%1").arg(work.errorString()), kSource);
    }
    const QString draft = work.filePath(QStringLiteral("draft.xlsx"));
    {
        Writer writer(draft, work.path());
        if (!writer.write(report, rows, progress)) {
            return false;
        }
        writer.close();
    }
    QFile in(draft);
    if (!in.open(QIODevice::ReadOnly)) {
        throw QrlError(75, QStringLiteral("檔案無法讀寫：%1（%2）").arg(draft, in.errorString()), kSource);
    }
    QSaveFile out(path);
    // A workbook of sales is the office's data: readable by its owner (and the office's group) only.
    bool copied = out.open(QIODevice::WriteOnly) &&
                  out.setPermissions(datafiles::PermissionsIn(QFileInfo(path).absolutePath()));
    // A piece at a time: a workbook of ten years is tens of megabytes.
    QByteArray piece;
    while (copied && !in.atEnd()) {
        piece = in.read(1 << 20);
        copied = !piece.isEmpty() && out.write(piece) == piece.size();
    }
    if (!copied || !out.commit()) {
        throw QrlError(75, QStringLiteral("檔案無法讀寫：%1（%2）").arg(path, out.errorString()), kSource);
    }
    return true;
}

} // namespace modExcel
