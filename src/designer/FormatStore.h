#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class AppContext;
class Database;
class HeadLabelModel;

// The items of a format as the item grid holds them, and the rules that check and store a format.
namespace FormatStore {

// The grid's columns: the twelve of a text item, then the side of a QR code item.
enum GridColumn {
    ColColumnName = 0,
    ColDisplayName = 1,
    ColFormatText = 2,
    ColSetX = 3,
    ColSetY = 4,
    ColAlignment = 5,
    ColFontName = 6,
    ColFontSize = 7,
    ColBold = 8,
    ColUnderline = 9,
    ColItalic = 10,
    ColStrikeOut = 11,
    // Millimetres; an item with a size above 0 prints its value's ticket code as a QR code.
    ColQRSize = 12,
    GridColumnCount = 13,
};

// The texts of the grid's data rows: element 0 is grid row 1; every row holds twelve cells.
using ItemRows = QList<QStringList>;

// A row is used when it names a data column or holds a format text.
bool IsUsedRow(const QStringList& row);

// One item as it is stored.
struct DetailItem
{
    qint16 itemNo = 0;
    QString columnName;
    QString formatText;
    float setX = 0;
    float setY = 0;
    qint16 alignment = 0;
    QString fontName;
    qint16 fontSize = 0;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool strikeOut = false;
    float qrSize = 0;
};

// The item of one grid row: numbers are the numeric value of their cell, whole numbers rounded with
// halves to even, flags true when not 0. Throws QrlError when a whole number is out of range.
DetailItem ItemFromRow(const QStringList& row, qint16 itemNo);

// The items of the used rows, numbered 1, 2, 3 … in grid order.
QList<DetailItem> ItemsFromRows(const ItemRows& rows);

// The font a row's cells describe, for the font dialog to start from: a blank face is "細明體", a size
// of 0 or less is 12 points, the face is cut to 31 characters.
QFont RowFont(const QStringList& row);

// Writes a chosen font's face, size and flags into a row's font cells.
void SetRowFont(QStringList& row, const QFont& font);

// The items of a format as grid rows, in ItemNo order; throws QrlError.
ItemRows LoadDetail(Database& db, const QString& labelId);

// Deletes every item of a format; throws QrlError.
bool DeleteDetail(Database& db, const QString& labelId);

// Replaces the stored items of labelId by the used rows, in a nested transaction; a failure goes
// through the error report, and leaving rolls back and returns false. A failure that ends the
// transaction itself (a disk error) is retried by writing everything again: from the start here when
// this call began the transaction, otherwise by leaving with `restart` set for the caller that did.
bool SaveDetail(AppContext& ctx, const QString& labelId, const ItemRows& rows, bool* restart = nullptr);

// Replaces the stored items of labelId by the used rows, asking nothing; throws QrlError. For a draft
// the caller holds a transaction and rolls it back.
void ReplaceItems(Database& db, const QString& labelId, const ItemRows& rows);

// The side of a QR code item: 0 (the item prints text) or kMinCodeSize to kMaxCodeSize millimetres;
// below that a module of the code is too small for a label printer's dots.
constexpr double kMinCodeSize = 10;
constexpr double kMaxCodeSize = 100;
bool IsCodeSizeAllowed(const QString& cellText);
inline const QString kCodeSizeRefusal = QStringLiteral("QR碼大小須為 0（文字項目）或 10 至 100 公釐");

// The form check: the first rule that fails gives its message and where the focus goes.
struct FormCheckResult
{
    enum class Focus { None, LabelId, Grid };

    bool ok = true;
    QString message;
    Focus focus = Focus::None;
    int gridRow = 0; // the grid row (from 1) whose position cell takes the focus
};

struct HeaderTexts
{
    QString labelId;
    QString paperWidth;
    QString paperHeight;
    QString labelWidth;
    QString labelHeight;
};

FormCheckResult CheckForm(const HeaderTexts& header, const ItemRows& rows);

inline const QString kCheckTitle = QStringLiteral("表單資料檢查失敗");

enum class SaveOutcome { Saved, Refused, Failed };

// Writes the items and the pending header row of the model in one transaction: nothing is changed
// unless both go in. A new format whose LabelID is taken is refused before anything is written.
// Refusals and failures are told to the user; success is left to the caller to announce.
SaveOutcome SaveFormat(AppContext& ctx, HeadLabelModel& model, const ItemRows& rows);

// What the data-source box shows for a data table name.
QString DataSourceCaption(const QString& dataTable);

} // namespace FormatStore
