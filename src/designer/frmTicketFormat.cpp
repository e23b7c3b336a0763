/*
 * Runs the window in which label formats are browsed, edited, previewed, printed as samples,
 * imported and exported. The header fields mirror the current or pending row of HeadLabelModel and
 * the grid holds the item rows as text; a save hands both to SaveFormat. mAdding and mEditing tell
 * the two edit modes from browsing, and subSetEditMode switches the controls, so a command changes
 * the flags and the controls together. Keys reach eventFilter first, which tries the window's
 * commands and then the grid or the open cell editor. Three hidden line edits serve as cell
 * editors, opened by subShowBuffer and closed by closeEditor.
 */
#include "designer/frmTicketFormat.h"

#include "core/ErrorReport.h"
#include "core/Fonts.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "designer/FormatExchange.h"
#include "designer/FormatTables.h"
#include "designer/HeadLabelModel.h"
#include "designer/Preview.h"
#include "designer/Values.h"
#include "printing/PreviewCanvas.h"
#include "printing/modLabel.h"
#include "ui/ChildBorder.h"
#include "ui/FitText.h"
#include "ui/TextField.h"
#include "ui/frmModSelect.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace FormatStore;

namespace {

// The sizes an item's font may have.
constexpr int kMinFontSize = 10;
constexpr int kMaxFontSize = 72;

// One entry drives the making of a field, its binding and its place in the key order. The column
// is the key in mFields and the name the model is asked for, so it has to match a column of the
// header table.
struct FieldDef
{
    const char* name;
    const char* column;
    const char* caption;
    int maxLength; // 0: no limit
    int kind;      // the kit's field kind; -1: a plain field without the kit
};

// In the order the keys move through them.
const FieldDef kFields[] = {
    {"txtLabelID", "LabelID", "標籤代碼", 10, 1},       {"txtLabelName", "LabelName", "標籤名稱", 20, 0},
    {"txtPaperWidth", "PaperWidth", "紙張寬度", 6, 40}, {"txtPaperHeight", "PaperHeight", "紙張高度", 6, 40},
    {"txtMarginTop", "MarginTop", "紙張上邊界", 5, 40}, {"txtMarginLeft", "MarginLeft", "紙張左邊界", 5, 40},
    {"txtLabelWidth", "LabelWidth", "標籤寬度", 6, 40}, {"txtLabelHeight", "LabelHeight", "標籤高度", 6, 40},
    {"txtLabelCols", "LabelCols", "水平數量", 2, 44},   {"txtLabelRows", "LabelRows", "垂直數量", 2, 44},
    {"txtLabelHD", "LabelHD", "水平間距", 6, 40},       {"txtLabelVD", "LabelVD", "垂直間距", 6, 40},
    {"txtPrinterName", "PrinterName", "印表機", 0, -1}, {"txtDataTable", "DataTable", "資料來源", 0, -1},
};

// The width is a lower bound: subInitGrid widens a column whose heading needs more, and 0 leaves
// the width to the heading alone.
struct GridHeading
{
    const char* text;
    int width; // twips
};

// Headings wrap onto two lines, so the narrow number and flag columns all fit the grid's width.
const GridHeading kHeadings[GridColumnCount] = {
    {"", 0},       {"欄位名稱", 1300}, {"格式文字", 1600}, {"水平位置", 0}, {"垂直位置", 0},
    {"對齊", 500}, {"字型名稱", 900},  {"字體大小", 0},    {"粗體", 500},   {"底線", 500},
    {"斜體", 500}, {"中線", 500},      {"QR碼(mm)", 0},
};

QFont fieldFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10.8);
    font.setBold(true);
    return font;
}

// The font comes by value, so changing the family here leaves the caller's font as it was.
int cjkLineHeight(QFont font)
{
    font.setFamily(QStringLiteral("Noto Sans CJK TC"));
    return QFontMetrics(font).height();
}

QLabel* captionPanel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    // At least 1000 twips, so that short captions line up, and more when the text needs it. The
    // fixed policy below gives spare width to the field beside the caption.
    label->setMinimumWidth(std::max(twips(1000), fittext::captionWidth(label, text)));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QFrame* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

bool isEnter(const QKeyEvent* key)
{
    // Qt reports the main key as Return and the keypad's as Enter.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A file name made of the format's ID and name: characters that would reach another folder or that
// file systems refuse are replaced.
QString safeFileName(const QString& name)
{
    // Each refused character is replaced by one underscore, so the length stays: "A/B-1.XML"
    // becomes "A_B-1.XML".
    QString out = name;
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') ||
            c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|') || c.unicode() < 0x20) {
            c = QLatin1Char('_');
        }
    }
    // A leading point would make the file hidden on Unix systems.
    if (out.startsWith(QLatin1Char('.'))) {
        out.prepend(QLatin1Char('_'));
    }
    return out;
}

} // namespace

// The order matters. The list takes the model inside buildControls, subSetEditMode needs the
// columns that subInitGrid makes, and the first reload signals showFields, which needs the fields.
// If a read fails, the error is reported and the window stays open without the rest of the data.
frmTicketFormat::frmTicketFormat(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmTicketFormat"));
    setWindowTitle(QStringLiteral("自訂車票列印格式"));

    // Wider than the old window's 11904 twips, within the main window's client area, so that every
    // column of the item grid shows at the opening size.
    FixedChildBorder::apply(this, QSize(twips(12900), twips(7896)));
    mModel = new HeadLabelModel(mCtx.db(), this);
    buildControls();
    subInitGrid();
    subSetEditMode(false);

    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序　　　　：\tForm_Load"); });
    if (!trap.run([&] { mModel->reload(); })) {
        return;
    }
    mLabelID = mModel->text(QStringLiteral("LabelID"));
    if (!trap.run([&] { LoadDetail(mLabelID); })) {
        return;
    }
    PrintPreview(mLabelID);
}

frmTicketFormat::~frmTicketFormat() = default;

void frmTicketFormat::buildControls()
{
    const QFont font = fieldFont();
    QPalette blue = palette();
    blue.setColor(QPalette::Text, Qt::blue);

    for (const FieldDef& def : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(def.name));
        edit->setFont(font);
        edit->setPalette(blue);
        edit->setMinimumWidth(twips(700));
        // Chinese values come in the CJK face, taller than the Latin face the field is sized by.
        edit->setMinimumHeight(std::max(edit->sizeHint().height(), cjkLineHeight(font) + 8));
        if (def.maxLength > 0) {
            edit->setMaxLength(def.maxLength);
        }
        // Copied into the connection below by value, since the handler outlives this loop.
        const QString column = QString::fromLatin1(def.column);
        mFields[column] = edit;
        // textChanged comes for setText as well as for typing. That is how values set by the
        // program, such as the defaults of a new format or a chosen printer, reach the pending
        // row.
        connect(edit, &QLineEdit::textChanged, this,
                [this, column](const QString& text) { fieldEdited(column, text); });
    }
    field(QStringLiteral("DataTable"))->hide();
    txtDataTableCaption = new QLineEdit(this);
    txtDataTableCaption->setObjectName(QStringLiteral("txtDataTableCaption"));
    txtDataTableCaption->setFont(font);
    txtDataTableCaption->setPalette(blue);
    // Shows a caption in place of the data table's name. It cannot be typed into; the hidden
    // DataTable field keeps the real value.
    txtDataTableCaption->setEnabled(false);
    txtDataTableCaption->setMinimumHeight(field(QStringLiteral("LabelID"))->minimumHeight());
    // Wide enough for the longest caption it shows, the refusal of a data table the database lacks.
    const QFontMetrics captionMetrics(font);
    txtDataTableCaption->setMinimumWidth(
        std::max({twips(700), captionMetrics.horizontalAdvance(DataSourceCaption(QString())) + 12,
                  captionMetrics.horizontalAdvance(DataSourceCaption(FormatTables::kTicketView)) + 12}));

    const auto cell = [this](const char* caption, QWidget* widget) {
        auto* box = new QHBoxLayout;
        box->setSpacing(2);
        box->addWidget(captionPanel(QString::fromUtf8(caption), this));
        box->addWidget(widget, 1);
        return box;
    };
    auto* header = new QGridLayout;
    header->setHorizontalSpacing(twips(120));
    header->setVerticalSpacing(2);
    int line = 0;
    const auto addRow = [&](std::initializer_list<std::pair<const char*, QWidget*>> cells) {
        int column = 0;
        for (const auto& [caption, widget] : cells) {
            header->addLayout(cell(caption, widget), line, column++);
        }
        ++line;
    };
    // The name and the printer take the rest of their rows: a name of ten Chinese characters and a
    // queue's name show whole.
    const auto addWideRow = [&](const char* firstCaption, QWidget* first, const char* wideCaption,
                                QWidget* wide) {
        header->addLayout(cell(firstCaption, first), line, 0);
        // Spans the second and third grid columns, the width that two cells take in the rows of
        // three.
        header->addLayout(cell(wideCaption, wide), line, 1, 1, 2);
        ++line;
    };
    addWideRow("標籤代碼", field(QStringLiteral("LabelID")), "標籤名稱", field(QStringLiteral("LabelName")));
    addWideRow("資料來源", txtDataTableCaption, "印表機", field(QStringLiteral("PrinterName")));
    header->addWidget(rule(this), line++, 0, 1, 3);
    addRow({{"紙張寬度", field(QStringLiteral("PaperWidth"))},
            {"紙張上邊界", field(QStringLiteral("MarginTop"))}});
    addRow({{"紙張高度", field(QStringLiteral("PaperHeight"))},
            {"紙張左邊界", field(QStringLiteral("MarginLeft"))}});
    header->addWidget(rule(this), line++, 0, 1, 3);
    addRow({{"標籤寬度", field(QStringLiteral("LabelWidth"))},
            {"水平數量", field(QStringLiteral("LabelCols"))},
            {"水平間距", field(QStringLiteral("LabelHD"))}});
    addRow({{"標籤高度", field(QStringLiteral("LabelHeight"))},
            {"垂直數量", field(QStringLiteral("LabelRows"))},
            {"垂直間距", field(QStringLiteral("LabelVD"))}});
    header->addWidget(rule(this), line++, 0, 1, 3);
    // The hidden data-table field takes part in the binding only.
    header->addWidget(field(QStringLiteral("DataTable")), line, 0);

    cmdImport = new QPushButton(QStringLiteral("匯入標籤格式"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdExport = new QPushButton(QStringLiteral("匯出標籤格式"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdSample = new QPushButton(QStringLiteral("列印樣張"), this);
    cmdSample->setObjectName(QStringLiteral("cmdSample"));
    cmdCalibration = new QPushButton(QStringLiteral("列印校正頁"), this);
    cmdCalibration->setObjectName(QStringLiteral("cmdCalibration"));
    auto* exchange = new QVBoxLayout;
    exchange->addWidget(cmdImport);
    exchange->addWidget(cmdExport);
    exchange->addWidget(cmdSample);
    exchange->addWidget(cmdCalibration);
    exchange->addStretch();

    DataList1 = new QListView(this);
    DataList1->setObjectName(QStringLiteral("DataList1"));
    DataList1->setModel(mModel);
    DataList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataList1->setFont(font);
    connect(DataList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The list's current row also moves when the program moves it. The quiet flag, the
                // edit modes and the comparison with the model's row leave only a pick by the
                // user, so a refresh from showFields does not load the format again.
                if (current.isValid() && !mQuietList && !mAdding && !mEditing &&
                    current.row() != mModel->currentRow()) {
                    listPicked(current.row());
                }
            });

    auto* top = new QHBoxLayout;
    top->addLayout(header, 1);
    top->addLayout(exchange);
    top->addWidget(DataList1);
    DataList1->setFixedWidth(twips(2652));

    flxData = new QTableWidget(this);
    flxData->setObjectName(QStringLiteral("flxData"));
    flxData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxData->setSelectionMode(QAbstractItemView::SingleSelection);
    flxData->verticalHeader()->hide();
    // Tab then leaves the grid for the next control instead of walking through the cells.
    flxData->setTabKeyNavigation(false);
    flxData->setRowCount(1);
    flxData->setMinimumWidth(twips(3000));

    picPreview = new QLabel(this);
    picPreview->setObjectName(QStringLiteral("picPreview"));
    // Fixed, because PrintPreview makes its canvas in exactly this size.
    picPreview->setFixedSize(twips(2652), twips(3372));
    picPreview->setAutoFillBackground(true);
    QPalette previewPalette = picPreview->palette();
    // The same palette role that PrintPreview hands to the canvas, so the empty label and the
    // drawn sheet have one background.
    previewPalette.setColor(QPalette::Window, previewPalette.color(QPalette::HighlightedText));
    picPreview->setPalette(previewPalette);
    picPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* middle = new QHBoxLayout;
    middle->addWidget(flxData, 1);
    middle->addWidget(picPreview, 0, Qt::AlignTop);

    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    cmdAddNew = button("cmdAddNew", "新增(Ins)");
    cmdEdit = button("cmdEdit", "修改(Enter)");
    cmdDelete = button("cmdDelete", "刪除(Del)");
    cmdCancel = button("cmdCancel", "取消(Esc)");
    cmdSave = button("cmdSave", "存檔(F2)");
    cmdQuit = button("cmdQuit", "離開(Esc)");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAddNew, cmdEdit, cmdDelete, cmdCancel, cmdSave, cmdQuit}) {
        buttons->addWidget(b);
    }
    connect(cmdAddNew, &QPushButton::clicked, this, &frmTicketFormat::cmdAddNewClick);
    connect(cmdEdit, &QPushButton::clicked, this, &frmTicketFormat::cmdEditClick);
    connect(cmdDelete, &QPushButton::clicked, this, &frmTicketFormat::cmdDeleteClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTicketFormat::cmdCancelClick);
    connect(cmdSave, &QPushButton::clicked, this, &frmTicketFormat::cmdSaveClick);
    connect(cmdQuit, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdExport, &QPushButton::clicked, this, &frmTicketFormat::cmdExportClick);
    connect(cmdSample, &QPushButton::clicked, this, &frmTicketFormat::cmdSampleClick);
    connect(cmdCalibration, &QPushButton::clicked, this, &frmTicketFormat::cmdCalibrationClick);
    connect(cmdImport, &QPushButton::clicked, this, &frmTicketFormat::cmdImportClick);
    connect(flxData, &QTableWidget::cellDoubleClicked, this, &frmTicketFormat::cellDoubleClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // The editors are children of the window and not of the grid, so subShowBuffer has to
    // translate a cell's place into window coordinates.
    const auto editor = [this, &font, &blue](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFont(font);
        e->setPalette(blue);
        e->hide();
        return e;
    };
    txtBuffText = editor("txtBuffText");
    txtBuffSingle = editor("txtBuffSingle");
    txtBuffNum = editor("txtBuffNum");
    // An editor never outlives the cell it serves: moving to another cell or changing the rows closes it.
    connect(flxData, &QTableWidget::currentCellChanged, this, &frmTicketFormat::leaveEditor);
    connect(flxData->model(), &QAbstractItemModel::rowsInserted, this, &frmTicketFormat::leaveEditor);
    connect(flxData->model(), &QAbstractItemModel::rowsRemoved, this, &frmTicketFormat::leaveEditor);

    // The model announces each change of row through this one signal, so commands need not fill
    // the fields themselves.
    connect(mModel, &HeadLabelModel::currentChanged, this, &frmTicketFormat::showFields);

    // The kit moves through the header fields in their order; the last one, txtLabelVD, moves on
    // only with Enter, to the grid (handled here), and the printer field is plain text.
    QLineEdit* previous = nullptr;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldDef& def = kFields[i];
        if (def.kind < 0) {
            continue;
        }
        QLineEdit* edit = field(QString::fromLatin1(def.column));
        const bool last = QLatin1String(def.column) == QLatin1String("LabelVD");
        // Looks one entry ahead, so each kit field before LabelVD must be followed by another kit
        // field. The plain fields therefore stay at the end of the table.
        QLineEdit* next = last ? nullptr : field(QString::fromLatin1(kFields[i + 1].column));
        modUI::TextField::attach(mCtx, edit, modUI::FieldKind(def.kind),
                                 {last ? nullptr : previous, next, nullptr, nullptr}, def.maxLength);
        previous = edit;
    }

    // The window sees every key before the focused control does.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Done last: a control made after this loop would not have its keys seen by eventFilter.
        child->installEventFilter(this);
    }
}

// Null for an unknown column. The callers use the result without a test, so the names they pass
// have to be in kFields.
QLineEdit* frmTicketFormat::field(const QString& column) const
{
    const auto it = mFields.find(column);
    return it == mFields.end() ? nullptr : it->second;
}

void frmTicketFormat::showFields()
{
    // setText below calls fieldEdited, which must not write the shown texts back into the model.
    mShowingFields = true;
    for (const auto& [column, edit] : mFields) {
        edit->setText(mModel->text(column));
        // Shows a long text from its beginning; setText leaves the cursor at the end.
        edit->setCursorPosition(0);
    }
    mShowingFields = false;
    // Read from the fields here because textChanged does not come when a field is set to the text
    // it already has.
    mLabelID = field(QStringLiteral("LabelID"))->text();
    mDataTable = field(QStringLiteral("DataTable"))->text();
    txtDataTableCaption->setText(DataSourceCaption(mDataTable));
    // A pending row may be new and then has no place in the list, so the selection moves only for
    // a stored one.
    if (mModel->currentRow() >= 0 && !mModel->isPending()) {
        // Restores the earlier value and not simply false, so a caller that already silenced the
        // list keeps it silent.
        const QScopedValueRollback<bool> quiet(mQuietList, true);
        DataList1->setCurrentIndex(mModel->index(mModel->currentRow()));
    }
}

// mLabelID and mDataTable follow the fields in every case, while the model is told only of changes
// that did not come from it.
void frmTicketFormat::fieldEdited(const QString& column, const QString& text)
{
    if (column == QLatin1String("LabelID")) {
        mLabelID = text;
    } else if (column == QLatin1String("DataTable")) {
        mDataTable = text;
        txtDataTableCaption->setText(DataSourceCaption(text));
    }
    if (!mShowingFields) {
        mModel->setText(column, text);
    }
}

void frmTicketFormat::listPicked(int row)
{
    const QString picked = mModel->data(mModel->index(row)).toString();
    mLabelID = picked;
    if (mModel->rowCount() > 0) {
        // Searched by its text, so of two IDs that differ only in letter case the first one
        // becomes current. setCurrentRow then brings the fields up to date through the model's
        // signal.
        const int found = mModel->find(picked);
        if (found >= 0) {
            mModel->setCurrentRow(found);
        }
    }
    // Empties the grid before loading, since LoadDetail overwrites only as many rows as it gets.
    // Going from eight items to three would otherwise leave rows 4 to 8 of the earlier format.
    subInitGrid();
    if (!mLabelID.trimmed().isEmpty()) {
        try {
            LoadDetail(mLabelID);
        } catch (const QrlError& e) {
            modMain::ShowErrorReport(mCtx.ui(), &e, QStringLiteral("例外程序　　　　：\tDataList1_Click"));
        }
        // Paints the new fields and items at once, before the drawing of the preview starts.
        repaint();
        PrintPreview(mLabelID);
    }
}

void frmTicketFormat::subSetEditMode(bool editing)
{
    for (QWidget* w : {static_cast<QWidget*>(cmdExport), static_cast<QWidget*>(cmdSample),
                       static_cast<QWidget*>(cmdCalibration), static_cast<QWidget*>(cmdAddNew),
                       static_cast<QWidget*>(cmdEdit), static_cast<QWidget*>(cmdQuit),
                       static_cast<QWidget*>(cmdDelete), static_cast<QWidget*>(DataList1)}) {
        // The list is locked with the commands, so no other format can be picked while a row is
        // pending.
        w->setEnabled(!editing);
    }
    for (QPushButton* b : {cmdCancel, cmdSave, cmdImport}) {
        b->setEnabled(editing);
    }
    for (const auto& [column, edit] : mFields) {
        // LabelID stays locked in both edit modes as far as this method goes; cmdAddNewClick
        // unlocks it afterwards for a new format.
        edit->setEnabled(editing && column != QLatin1String("LabelID"));
    }
    if (editing) {
        // Editing works on single cells, browsing marks whole rows.
        flxData->setSelectionBehavior(QAbstractItemView::SelectItems);
    } else {
        flxData->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // The field-name column 0 is never seen, so the first seen column, the field picker's, is current.
    const int row = qMax(flxData->currentRow(), 0);
    if (flxData->rowCount() > 0) {
        flxData->setCurrentCell(row, ColDisplayName);
    }
}

void frmTicketFormat::subInitGrid()
{
    // Removes the cells' items but keeps the number of rows, so a grid that has grown stays that
    // long with empty rows.
    flxData->clearContents();
    flxData->setColumnCount(GridColumnCount);
    QStringList headings;
    for (const GridHeading& h : kHeadings) {
        headings << QString::fromUtf8(h.text);
    }
    flxData->setHorizontalHeaderLabels(headings);
    QHeaderView* top = flxData->horizontalHeader();
    top->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    const QFontMetrics headingMetrics(top->font());
    top->setFixedHeight(2 * headingMetrics.lineSpacing() + 8);
    const int margin = 2 * top->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, top);
    for (int c = 0; c < GridColumnCount; ++c) {
        // The wider half of the heading, on its own line.
        const QString heading = headings[c];
        // Rounded up, so the first line takes the odd character: the seven of "QR碼(mm)" split into
        // "QR碼(" and "mm)", and the wider part sets the width.
        const int half = int((heading.size() + 1) / 2);
        const int need = std::max(headingMetrics.horizontalAdvance(heading.left(half)),
                                  headingMetrics.horizontalAdvance(heading.mid(half))) +
                         margin;
        flxData->setColumnWidth(c, std::max(twips(kHeadings[c].width), need));
    }
    // The field-name column is never seen.
    flxData->setColumnHidden(ColColumnName, true);
}

// Rows count from 1 here, in setCellText and in LoadDetail, while the table widget counts from 0.
// A cell that was never filled has no item and reads as empty.
QString frmTicketFormat::cellText(int row, int column) const
{
    const QTableWidgetItem* item = flxData->item(row - 1, column);
    return item ? item->text() : QString();
}

void frmTicketFormat::setCellText(int row, int column, const QString& text)
{
    QTableWidgetItem* item = flxData->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        // The table owns the item from here on.
        flxData->setItem(row - 1, column, item);
    }
    item->setText(text);
    if (column == ColFormatText) {
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// Blank rows are kept, so entry n - 1 is always grid row n. pickFont relies on this, and so does
// funCheckForm when it goes to the row of a failed check.
ItemRows frmTicketFormat::gridRows() const
{
    ItemRows rows;
    for (int r = 1; r <= flxData->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < GridColumnCount; ++c) {
            row << cellText(r, c);
        }
        rows << row;
    }
    return rows;
}

void frmTicketFormat::LoadDetail(const QString& labelId)
{
    const ItemRows rows = FormatStore::LoadDetail(mCtx.db(), labelId);
    for (int k = 1; k <= rows.size(); ++k) {
        // The grid only grows here and rows beyond the loaded ones keep their text, so a caller
        // that changes formats clears the grid first.
        if (flxData->rowCount() < k) {
            flxData->setRowCount(k);
        }
        for (int c = 0; c < GridColumnCount; ++c) {
            setCellText(k, c, rows[k - 1].value(c));
        }
    }
}

void frmTicketFormat::PrintPreview(const QString& labelId)
{
    if (labelId.isEmpty()) {
        return;
    }
    PreviewCanvas canvas(picPreview->size(), picPreview->palette().color(QPalette::HighlightedText),
                         picPreview->logicalDpiY());
    // The result is not looked at: whatever stands on the canvas afterwards replaces the earlier
    // picture.
    Preview::PrintPreview(mCtx, labelId, mDataTable, canvas);
    picPreview->setPixmap(QPixmap::fromImage(canvas.image()));
}

void frmTicketFormat::focusGrid()
{
    if (flxData->isEnabled() && flxData->isVisible()) {
        flxData->setFocus();
    }
}

// At most one editor is open, because subShowBuffer closes the open one before it shows the next.
QLineEdit* frmTicketFormat::openEditor() const
{
    for (QLineEdit* e : {txtBuffText, txtBuffSingle, txtBuffNum}) {
        if (e->isVisible()) {
            return e;
        }
    }
    return nullptr;
}

// Opens the editor that belongs to the current column over the current cell. The text is what the
// editor starts with, not necessarily the cell's own: a digit key passes that digit, the Enter key
// an empty text and a double click the cell's text.
void frmTicketFormat::subShowBuffer(const QString& text, int caret, int selectionLength)
{
    int row = flxData->currentRow() + 1;
    if (row < 1) {
        row = 1;
    }
    // Three empty rows always follow the row being edited.
    if (row > flxData->rowCount() + 1 - 4) {
        // With 5 rows and row 3 edited, 3 is more than 5 + 1 - 4 = 2, so the grid grows to 6 rows.
        // This comes before the editor opens, because inserted rows close an open one.
        flxData->setRowCount(row + 3);
    }
    // A row more than eight below the first visible one is scrolled to the top. This has to come
    // before the cell's rectangle is taken, or the editor would lie where the cell was.
    const int top = flxData->rowAt(0) + 1;
    if (top > 0 && row - top > 8) {
        flxData->scrollToItem(flxData->item(row - 1, flxData->currentColumn()),
                              QAbstractItemView::PositionAtTop);
        flxData->verticalScrollBar()->setValue(row - 1);
    }
    QLineEdit* editor = nullptr;
    switch (flxData->currentColumn()) {
    case ColFormatText:
        editor = txtBuffText;
        break;
    case ColSetX:
    case ColSetY:
    case ColQRSize:
        editor = txtBuffSingle;
        break;
    case ColAlignment:
        editor = txtBuffNum;
        break;
    // The remaining columns have no text editor; the grid may still have been lengthened or
    // scrolled for them above.
    default:
        return;
    }
    const QRect cell = flxData->visualRect(flxData->model()->index(row - 1, flxData->currentColumn()));
    const QPoint at = flxData->viewport()->mapTo(this, cell.topLeft());
    editor->setGeometry(at.x() + twips(30), at.y() + twips(30), cell.width() + twips(30), cell.height());
    // Closed while mEditCell still names its own cell; after the next assignment its text would go
    // into the new cell.
    if (QLineEdit* open = openEditor()) {
        closeEditor(open, EditorClose::Leave);
    }
    // A persistent index follows its cell when rows are inserted above it and turns invalid when
    // its row is removed, which closeEditor tests before writing.
    mEditCell = QPersistentModelIndex(flxData->model()->index(row - 1, flxData->currentColumn()));
    // A starting text counts as typed, so leaving the editor stores it. After Enter the editor
    // starts empty, and leaving it untouched keeps the cell's text. setText clears the modified
    // flag, so later only the user's typing sets it.
    mEditorTyped = !text.isEmpty();
    editor->setText(text);
    editor->setCursorPosition(caret);
    if (selectionLength > 0) {
        editor->setSelection(caret, selectionLength);
    }
    editor->show();
    editor->raise();
    editor->setFocus();
}

// Enter always writes the text, even an empty one. Leave writes only what was typed, and Escape
// writes nothing.
void frmTicketFormat::closeEditor(QLineEdit* editor, EditorClose how)
{
    // Closing sets off its own events: the message box and hiding the editor take its focus, and
    // moving to the next cell calls leaveEditor. Each of them would come back here in the middle
    // of the work.
    if (mClosingEditor) {
        return;
    }
    mClosingEditor = true;
    const QPersistentModelIndex target = mEditCell;
    const QString text = editor->text();
    const bool typed = mEditorTyped || editor->isModified();
    bool write = how == EditorClose::Enter || (how == EditorClose::Leave && typed);
    if (write && target.isValid() && target.column() == ColQRSize && !IsCodeSizeAllowed(text)) {
        mCtx.ui().message(kCodeSizeRefusal, QStringLiteral("QR碼"), MsgIcon::Warning, MsgButtons::Ok,
                          std::nullopt, this);
        if (how == EditorClose::Enter) {
            // The editor stays open on the refused text, for the clerk to mend it.
            mClosingEditor = false;
            editor->selectAll();
            editor->setFocus();
            return;
        }
        // On leaving, the refused text is dropped and the cell keeps its old one, since the user
        // has already moved on.
        write = false;
    }
    mEditCell = QPersistentModelIndex();
    editor->hide();
    editor->clear();
    if (write && target.isValid()) {
        setCellText(target.row() + 1, target.column(), text);
        // Enter goes one column to the right; in the last column the current cell stays.
        if (how == EditorClose::Enter && target.column() + 1 < GridColumnCount) {
            flxData->setCurrentCell(target.row(), target.column() + 1);
        }
    }
    mClosingEditor = false;
    // On Leave the focus is already on its way to another control and must not be pulled back.
    if (how != EditorClose::Leave) {
        focusGrid();
    }
    // Left to the end, when the cell holds its new text and the guard is lifted, as the preview
    // reads the whole grid.
    if (write && target.isValid()) {
        previewGrid();
    }
}

void frmTicketFormat::cellDoubleClicked(int row, int column)
{
    // Browsing leaves the items unchanged, so a double click does nothing then.
    if ((!mAdding && !mEditing) || row < 0) {
        return;
    }
    flxData->setCurrentCell(row, column);
    // After the click's own events, which would take the focus back from an editor opened now.
    QTimer::singleShot(0, this, [this] {
        FlexGridKeyReturn();
        // The cell is asked for again, because FlexGridKeyReturn may have moved on: after a field
        // is picked, the current column is ColSetX and its text is the one to open.
        const QString text = cellText(flxData->currentRow() + 1, flxData->currentColumn());
        subShowBuffer(text, int(text.size()), 0);
        if (QLineEdit* editor = openEditor()) {
            editor->selectAll();
        }
    });
}

// Draws the items as they stand in the grid by storing them for a moment. Only for a format being
// changed: a new one has no stored header yet.
void frmTicketFormat::previewGrid()
{
    if (!mEditing || mLabelID.isEmpty()) {
        return;
    }
    const ItemRows rows = gridRows();
    // With no used row there is nothing to draw, and the earlier picture stays.
    if (std::none_of(rows.begin(), rows.end(), [](const QStringList& r) { return IsUsedRow(r); })) {
        return;
    }
    try {
        // Unlike cmdDeleteClick, this never commits. The items are in the database only for the
        // print engine to read them while it draws; keeping them is left to the save.
        Transaction draft(mCtx.db());
        ReplaceItems(mCtx.db(), mLabelID, rows);
        PrintPreview(mLabelID);
    } catch (const QrlError&) {
        // A grid that cannot be stored yet keeps the last preview; the save says why.
    }
}

void frmTicketFormat::leaveEditor()
{
    if (QLineEdit* editor = openEditor()) {
        closeEditor(editor, EditorClose::Leave);
    }
}

// Opens the dialog that belongs to the current column and does nothing in a column without one.
// The dialogs move the current cell when something is chosen, so the callers call subShowBuffer
// afterwards for wherever the grid then stands.
void frmTicketFormat::FlexGridKeyReturn()
{
    const int column = flxData->currentColumn();
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序　　　　：\tFlexGridKeyReturn"); });
    if (column == ColDisplayName) {
        trap.run([&] { pickField(); });
    } else if (column >= ColFontName && column <= ColItalic) {
        trap.run([&] { pickFont(); });
    }
}

void frmTicketFormat::pickField()
{
    const int row = flxData->currentRow() + 1;
    // Always the ticket view's columns, whatever the format's data table: the view is the only
    // data source the designer offers.
    const QStringList columns = mCtx.db().columnNames(FormatTables::kTicketView);
    frmModSelect picker(mCtx, this);
    picker.setWindowTitle(QStringLiteral("選擇欄位"));
    picker.subSetColumns({QStringLiteral("欄位"), QStringLiteral("欄位名稱")});
    // The first column carries the name and has no width, so only the second is seen; both hold
    // the same text.
    picker.lstvMain()->setColumnWidth(0, 0);
    picker.lstvMain()->setColumnWidth(1, twips(2000));
    for (const QString& column : columns) {
        if (!column.isEmpty()) {
            picker.addRow({column, column});
        }
    }
    picker.setCurrentRow(0);
    picker.setMultiSelect(false);
    QString name;
    QString display;
    // Leaving the picker without a choice keeps both texts empty, and the row's field cells are
    // then emptied below.
    if (picker.showModal() > 0) {
        name = picker.SelectedValue().value(0);
        display = picker.SelectedName().value(0);
    }
    setCellText(row, ColColumnName, name);
    setCellText(row, ColDisplayName, display);
    // Skips the format text and goes to the horizontal position, where the caller's subShowBuffer
    // opens the number editor.
    flxData->setCurrentCell(row - 1, ColSetX);
}

void frmTicketFormat::pickFont()
{
    const int row = flxData->currentRow() + 1;
    QStringList cells = gridRows().value(row - 1);
    // Kept to put back the cells the user did not change, after SetRowFont has rewritten them all.
    const QStringList before = cells;
    // The dialog knows installed faces only: it opens on the one that draws the stored face, and a face
    // chosen there goes back under the office's name for it.
    const QFont stored = RowFont(cells);
    QFont shown = stored;
    shown.setFamily(Faces::dialogFamily(stored.family()));
    const std::optional<QFont> chosen = mCtx.ui().pickFont(this, shown, kMinFontSize, kMaxFontSize);
    if (!chosen) {
        return;
    }
    // Checked again on the result, as the limits given to the dialog are no promise about the font
    // it returns. A font sized in pixels, for one, reports -1 points.
    if (chosen->pointSize() < kMinFontSize || chosen->pointSize() > kMaxFontSize) {
        mCtx.ui().message(
            QStringLiteral("字體大小須為 %1 至 %2 點，此次選擇未採用").arg(kMinFontSize).arg(kMaxFontSize),
            QStringLiteral("字型"), MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    QFont picked = *chosen;
    picked.setFamily(Faces::storedFace(picked.family()));
    SetRowFont(cells, picked);
    // What the clerk left as it was keeps its stored text (a blank face stays blank, 細明體 is not
    // rewritten as another name of the same face).
    if (chosen->family() == shown.family()) {
        cells[ColFontName] = before.value(ColFontName);
    }
    // A blank size opened the dialog on 12 points: what it showed is what is written.
    if (chosen->pointSize() == shown.pointSize() && designer::Val(before.value(ColFontSize)) > 0) {
        cells[ColFontSize] = before.value(ColFontSize);
    }
    // The dialog can show only the face's own styles: a style left as it opened keeps the stored flag
    // (a bold Ming item stays bold though the face has no bold style to show).
    const std::pair<int, bool> flags[] = {{ColBold, chosen->weight() == Faces::shownWeight(shown)},
                                          {ColItalic, chosen->italic() == stored.italic()},
                                          {ColUnderline, chosen->underline() == stored.underline()},
                                          {ColStrikeOut, chosen->strikeOut() == stored.strikeOut()}};
    for (const auto& [column, same] : flags) {
        if (same) {
            cells[column] = before.value(column);
        }
    }
    // Only the font cells are written back; the rest of the row was just a copy.
    for (int c : {ColFontSize, ColFontName, ColBold, ColItalic, ColUnderline, ColStrikeOut}) {
        setCellText(row, c, cells[c]);
    }
    // Makes sure that there is a row below to move to.
    if (row == flxData->rowCount()) {
        flxData->setRowCount(row + 1);
    }
    // row counts from 1 and the widget from 0, so this is the row below: after the font of row 3
    // the fourth row is current, ready for its field.
    flxData->setCurrentCell(row, ColDisplayName);
}

// True means that the key is used up. While browsing the answer is false, which leaves the table
// its own key handling.
bool frmTicketFormat::gridKey(QKeyEvent* key)
{
    if (!mAdding && !mEditing) {
        return false;
    }
    const int k = key->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (flxData->currentRow() < 0) {
            flxData->setCurrentCell(0, qMax(flxData->currentColumn(), 0));
        }
        // Typing a digit replaces the cell's text: the editor opens with that digit and the caret
        // behind it. In a column without an editor the digit is swallowed.
        subShowBuffer(QString(QChar(u'0' + (k - Qt::Key_0))), 1, 0);
        return true;
    }
    if (isEnter(key)) {
        if (flxData->currentRow() < 0) {
            flxData->setCurrentCell(0, qMax(flxData->currentColumn(), 0));
        }
        // The dialog goes first, because it decides in which column the editor opens.
        FlexGridKeyReturn();
        subShowBuffer(QString(), 0, 0);
        return true;
    }
    // Insert arrives here only while the button for a new format is disabled; in browse mode
    // windowKey takes it first.
    if (k == Qt::Key_Insert || k == Qt::Key_Delete) {
        if (flxData->currentRow() < 0) {
            if (flxData->rowCount() == 0) {
                flxData->setRowCount(1);
                flxData->setMinimumWidth(twips(3000));
            }
            flxData->setCurrentCell(0, qMax(flxData->currentColumn(), 0));
        }
        const int row = flxData->currentRow();
        const int column = flxData->currentColumn();
        if (k == Qt::Key_Insert) {
            // The new row goes above the current one and becomes current, as the row number stays
            // the same.
            flxData->insertRow(row);
        } else if (flxData->rowCount() == 1) {
            for (int c = 0; c < GridColumnCount; ++c) {
                // The last row is emptied instead of removed, so the grid keeps a row to type in.
                // takeItem hands the item back to the caller, who has to delete it.
                delete flxData->takeItem(0, c);
            }
        } else {
            flxData->removeRow(row);
        }
        // Deleting the last of four rows, number 3 from 0, moves to number 2; elsewhere the number
        // stays and the next row takes the place.
        flxData->setCurrentCell(qMin(row, flxData->rowCount() - 1), qMax(column, 0));
        return true;
    }
    return false;
}

bool frmTicketFormat::windowKey(QKeyEvent* key)
{
    // Combinations with Ctrl or Alt are left to the controls.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Insert:
        // The buttons' state stands for the mode, so a key does only what its button would do at
        // that moment.
        if (cmdAddNew->isEnabled()) {
            cmdAddNewClick();
            return true;
        }
        return false;
    case Qt::Key_F2:
        if (cmdSave->isEnabled()) {
            cmdSaveClick();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Cancel is enabled only in an edit mode: Escape first leaves the edit, and a second one
        // closes the window.
        if (cmdCancel->isEnabled()) {
            cmdCancelClick();
        } else {
            close();
        }
        return true;
    default:
        return false;
    }
}

bool frmTicketFormat::eventFilter(QObject* watched, QEvent* event)
{
    // Losing the focus closes an editor, except when a popup such as its context menu takes it for
    // a while. An editor that is hidden already is being closed and is left alone. The event still
    // goes on, so the line edit can handle it too.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        (watched == txtBuffText || watched == txtBuffSingle || watched == txtBuffNum) &&
        static_cast<QWidget*>(watched)->isVisible()) {
        closeEditor(static_cast<QLineEdit*>(watched), EditorClose::Leave);
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (windowKey(key)) {
        return true;
    }
    if (watched == flxData) {
        // Returned as it is: false lets the table move its cursor with the arrow keys.
        return gridKey(key);
    }
    if (watched == txtBuffText || watched == txtBuffSingle || watched == txtBuffNum) {
        auto* editor = static_cast<QLineEdit*>(watched);
        if (isEnter(key)) {
            closeEditor(editor, EditorClose::Enter);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeEditor(editor, EditorClose::Escape);
            return true;
        }
        return false;
    }
    // This field is not attached to the kit, so Enter is free to open the printer dialog.
    if (watched == field(QStringLiteral("PrinterName")) && isEnter(key)) {
        printerSetup();
        return true;
    }
    if (watched == field(QStringLiteral("LabelVD")) && isEnter(key)) {
        focusGrid();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmTicketFormat::printerSetup()
{
    QLineEdit* printer = field(QStringLiteral("PrinterName"));
    try {
        if (const std::optional<QString> chosen = mCtx.ui().printSetup(this, printer->text())) {
            printer->setText(*chosen);
        }
    } catch (...) {
        // A failing print-setup dialog leaves the field as it was.
    }
}

void frmTicketFormat::cmdAddNewClick()
{
    mAdding = true;
    // Comes before the LabelID is unlocked below, because it locks that field.
    subSetEditMode(true);
    subInitGrid();
    // Blanks all fields through the model's signal, so the defaults have to be set after it. They
    // reach the pending row because setText on a field calls fieldEdited.
    mModel->addNew();
    QLineEdit* id = field(QStringLiteral("LabelID"));
    id->setEnabled(true);
    field(QStringLiteral("DataTable"))->setText(FormatTables::kTicketView);
    field(QStringLiteral("PrinterName"))->setText(Preview::CurrentPrinterName());
    modUI::funTextBoxSetFocus(mCtx, id);
}

void frmTicketFormat::cmdEditClick()
{
    // Asked first, so that a refusal leaves the window in browse mode. The fields need no refresh,
    // as they already show the row.
    if (!mModel->edit()) {
        mCtx.ui().message(QStringLiteral("目前沒有可修改的標籤格式"), QStringLiteral("修改"),
                          MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    mEditing = true;
    subSetEditMode(true);
    field(QStringLiteral("LabelName"))->setFocus();
}

void frmTicketFormat::cmdCancelClick()
{
    // The destructor runs on leaving the function, after the catch block too, so the preview is
    // drawn again even when reading the table failed.
    struct RedrawAfter
    {
        frmTicketFormat* window;
        // The preview shows the format the fields show again, not the one that was being edited.
        ~RedrawAfter() { window->PrintPreview(window->mLabelID); }
    } redraw{this};
    // An open cell editor closes as on Escape: the cell keeps its old text.
    if (QLineEdit* editor = openEditor()) {
        closeEditor(editor, EditorClose::Escape);
    }
    mAdding = false;
    mEditing = false;
    subSetEditMode(false);
    // Ends the pending state first and shows the earlier row. The reload below then makes the
    // first format current, and by the time LoadDetail runs, showFields has set mLabelID to it.
    mModel->cancelUpdate();
    try {
        // The reset of the model moves the list's current row, which must not count as a pick.
        const QScopedValueRollback<bool> quiet(mQuietList, true);
        mModel->reload();
        subInitGrid();
        LoadDetail(mLabelID);
    } catch (const QrlError& e) {
        modMain::ShowErrorReport(mCtx.ui(), &e, QStringLiteral("例外程序　　　　：\tcmdCancel_Click"));
    }
}

void frmTicketFormat::cmdDeleteClick()
{
    if (mLabelID.isEmpty() || mModel->currentRow() < 0) {
        mCtx.ui().message(QStringLiteral("目前沒有可刪除的標籤格式"), QStringLiteral("刪除"),
                          MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    Database& db = mCtx.db();
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序　　　　：\tcmdDelete_Click"); });
    // Items and header go together: a failure leaves the format whole.
    mQuietList = true;
    const bool done = trap.run([&] {
        Transaction t(db);
        // The header goes only when deleting the items reports success.
        if (DeleteDetail(db, mLabelID)) {
            mModel->deleteCurrent();
        }
        t.commit();
    });
    if (!done || trap.failed()) {
        // The model drops its row before the commit, so after a failure it may lack a format the
        // table still has. Reading anew brings both together.
        trap.run([&] { mModel->reload(); });
        mQuietList = false;
        return;
    }
    mQuietList = false;
    // The model has moved on to a neighbouring row, whose items and preview are loaded now;
    // without any row the ID is empty.
    mLabelID = mModel->text(QStringLiteral("LabelID"));
    subInitGrid();
    trap.run([&] { LoadDetail(mLabelID); });
    PrintPreview(mLabelID);
}

bool frmTicketFormat::funCheckForm()
{
    const HeaderTexts header{
        field(QStringLiteral("LabelID"))->text(), field(QStringLiteral("PaperWidth"))->text(),
        field(QStringLiteral("PaperHeight"))->text(), field(QStringLiteral("LabelWidth"))->text(),
        field(QStringLiteral("LabelHeight"))->text()};
    const FormCheckResult r = CheckForm(header, gridRows());
    if (r.ok) {
        return true;
    }
    mCtx.ui().message(r.message, kCheckTitle, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
    if (r.focus == FormCheckResult::Focus::LabelId) {
        field(QStringLiteral("LabelID"))->setFocus();
    } else if (r.focus == FormCheckResult::Focus::Grid) {
        // The check counts grid rows from 1, the widget from 0.
        flxData->setCurrentCell(r.gridRow - 1, ColSetX);
        focusGrid();
    }
    return false;
}

void frmTicketFormat::cmdSaveClick()
{
    // F2 can come while a cell editor is open; its text has to be in the grid before the rows are
    // checked and stored.
    leaveEditor();
    if (!funCheckForm()) {
        return;
    }
    SaveOutcome outcome = SaveOutcome::Failed;
    {
        const QScopedValueRollback<bool> quiet(mQuietList, true);
        outcome = SaveFormat(mCtx, *mModel, gridRows());
    }
    // Whatever did not end as saved leaves the edit mode on, so the typed values stay and the save
    // can be tried again.
    if (outcome != SaveOutcome::Saved) {
        return;
    }
    mAdding = false;
    mEditing = false;
    subSetEditMode(false);
    PrintPreview(mLabelID);
    mCtx.ui().message(QStringLiteral("存檔成功"), QStringLiteral("存檔"), MsgIcon::Information,
                      MsgButtons::Ok, std::nullopt, this);
}

void frmTicketFormat::cmdExportClick()
{
    const QString title = QStringLiteral("匯出檔案");
    QString path;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tcmdExport_Click\r\n"); });
    const QString proposed =
        QDir(mCtx.programFolder)
            .filePath(safeFileName(mLabelID + QStringLiteral("-") +
                                   field(QStringLiteral("LabelName"))->text() + QStringLiteral(".XML")));
    path = mCtx.ui().saveFileName(this, QStringLiteral("匯出格式[") + mLabelID + QStringLiteral("]"),
                                  proposed, QStringLiteral("XML格式 (*.XML)"));
    if (path.isEmpty()) {
        return;
    }
    // Only a name without a suffix gets one: "T1" becomes "T1.xml", while "T1.txt" stays as
    // chosen.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".xml");
    }
    bool ok = false;
    // Two kinds of failure are kept apart: an exception is reported by the trap and ends here,
    // while a plain false gets the message below.
    if (!trap.run([&] { ok = FormatExchange::ExportFormat(mCtx, mLabelID, path); })) {
        return;
    }
    if (ok) {
        mCtx.ui().message(QStringLiteral("匯出成功\r\n\r\n已匯出格式代碼[") + mLabelID +
                              QStringLiteral("]\r\n至檔案[") + path + QStringLiteral("]"),
                          title, MsgIcon::Information, MsgButtons::Ok, std::nullopt, this);
    } else {
        mCtx.ui().message(QStringLiteral("匯出失敗"), title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt,
                          this);
    }
}

void frmTicketFormat::cmdSampleClick()
{
    if (mLabelID.isEmpty()) {
        return;
    }
    // The stored format is printed: a sample is tried in browse mode, after the save.
    modLabel::PrintSample(mCtx, 0, mLabelID);
}

void frmTicketFormat::cmdCalibrationClick()
{
    if (!mLabelID.isEmpty()) {
        modLabel::PrintCalibration(mCtx, 0, mLabelID);
    }
}

void frmTicketFormat::cmdImportClick()
{
    const QString title = QStringLiteral("匯入檔案");
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tsubImput\r\n"); });
    QString path = mCtx.ui().openFileName(this, QStringLiteral("匯入格式檔案"), QString(),
                                          QStringLiteral("XML格式(*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    // The name is tried as given first, so an existing file without a suffix is not renamed to one
    // that is missing.
    if (!QFileInfo::exists(path) && QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".xml");
    }
    bool ok = false;
    if (!trap.run([&] { ok = FormatExchange::ImportFormats(mCtx, path); })) {
        return;
    }
    if (ok) {
        // The model is not read again here, so the message asks for the window to be closed and
        // opened anew.
        mCtx.ui().message(QStringLiteral("匯入成功\r\n\r\n請關閉此視窗後重新執行本功能"), title,
                          MsgIcon::Information, MsgButtons::Ok, std::nullopt, this);
    } else {
        mCtx.ui().message(QStringLiteral("匯入失敗"), title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt,
                          this);
    }
}
