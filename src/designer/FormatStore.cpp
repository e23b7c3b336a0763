/*
 * Converts the items of a label format between database rows, grid rows of text and DetailItem
 * values, and checks and saves them. SaveFormat opens a transaction, has SaveDetail replace the
 * items in a nested one, writes the header through the model and commits. Both functions share a
 * retry scheme: when a failure has destroyed the transaction and a restart is asked for, the
 * writing begins again at the level that owns the transaction. SaveFormat does not call CheckForm,
 * so a caller that wants the form rules applied runs it beforehand.
 */
#include "designer/FormatStore.h"

#include "core/ErrorReport.h"
#include "core/Fonts.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/modDB.h"
#include "designer/FormatTables.h"
#include "designer/HeadLabelModel.h"
#include "designer/Values.h"

namespace FormatStore {

namespace {

// Both insert texts list the same thirteen columns in the same order, with QRSize as the
// fourteenth here. itemValues fills the placeholders by position, so a change of columns must be
// made in both texts and in that function.
const QString kInsertItem = QStringLiteral(
    R"(INSERT INTO "DetailLabelFormat" ("LabelID", "ItemNo", "ColumnName", "FormatText", "SetX", "SetY", "Alignment",
    "FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic", "FontStrikeOut", "QRSize")
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
// A database of an earlier version has no QR code sizes: its items are saved as text items.
const QString kInsertTextItem = QStringLiteral(
    R"(INSERT INTO "DetailLabelFormat" ("LabelID", "ItemNo", "ColumnName", "FormatText", "SetX", "SetY", "Alignment",
    "FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic", "FontStrikeOut")
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");

// Decides between the two insert texts and what LoadDetail selects, so one program works with
// databases that have the column and those that do not.
bool hasCodeSizes(Database& db)
{
    return db.hasColumn(QStringLiteral("DetailLabelFormat"), QStringLiteral("QRSize"));
}

// The values of one item for kInsertItem, or for kInsertTextItem without its code size.
QVariantList itemValues(const QString& labelId, const DetailItem& item, bool withCodes)
{
    // Flags are stored as -1 and 0. They survive a round trip: LoadDetail reads -1 as true and
    // writes "1" into the cell, and flag() takes that as true again.
    QVariantList values{labelId,
                        int(item.itemNo),
                        item.columnName,
                        item.formatText,
                        designer::SingleValue(item.setX),
                        designer::SingleValue(item.setY),
                        int(item.alignment),
                        item.fontName,
                        int(item.fontSize),
                        item.bold ? -1 : 0,
                        item.underline ? -1 : 0,
                        item.italic ? -1 : 0,
                        item.strikeOut ? -1 : 0};
    // The code size must stay last, because its placeholder is the last one in kInsertItem.
    if (withCodes) {
        values << designer::SingleValue(item.qrSize);
    }
    return values;
}

// QStringList::value gives empty text for a column the row does not have, so a row of twelve cells
// can be asked for ColQRSize without an index error.
QString cell(const QStringList& row, int column)
{
    return row.value(column);
}

bool flag(const QStringList& row, int column)
{
    return designer::Val(cell(row, column)) != 0;
}

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Only these two cells count: a row with a position or a font but neither a column name nor a
// format text is skipped by the check and by saving.
bool IsUsedRow(const QStringList& row)
{
    return !cell(row, ColColumnName).isEmpty() || !cell(row, ColFormatText).isEmpty();
}

// The display name cell is not read, so a change made only there is not stored. The caller chooses
// the number, since the row does not know how many used rows come before it.
DetailItem ItemFromRow(const QStringList& row, qint16 itemNo)
{
    DetailItem item;
    item.itemNo = itemNo;
    item.columnName = cell(row, ColColumnName);
    item.formatText = cell(row, ColFormatText);
    item.setX = float(designer::Val(cell(row, ColSetX)));
    item.setY = float(designer::Val(cell(row, ColSetY)));
    // The caption passed along is there to name the cell when the number does not fit 16 bits. A
    // half goes to the even neighbour, so a font size of 10.5 becomes 10.
    item.alignment = designer::RoundInteger(designer::Val(cell(row, ColAlignment)), QStringLiteral("對齊"));
    item.fontName = cell(row, ColFontName);
    item.fontSize = designer::RoundInteger(designer::Val(cell(row, ColFontSize)), QStringLiteral("字體大小"));
    item.bold = flag(row, ColBold);
    item.underline = flag(row, ColUnderline);
    item.italic = flag(row, ColItalic);
    item.strikeOut = flag(row, ColStrikeOut);
    // A negative size becomes 0, which makes the item a text item.
    item.qrSize = std::max(0.0f, float(designer::Val(cell(row, ColQRSize))));
    return item;
}

QList<DetailItem> ItemsFromRows(const ItemRows& rows)
{
    QList<DetailItem> items;
    for (const QStringList& row : rows) {
        if (IsUsedRow(row)) {
            // The number comes from the items collected so far, not from the grid position: with
            // rows used, blank, used, the third row gets number 2.
            items << ItemFromRow(row, qint16(items.size() + 1));
        }
    }
    return items;
}

QFont RowFont(const QStringList& row)
{
    QFont font;
    // The cut comes before the blank test, so a face whose first 31 characters are spaces also
    // falls back to the default.
    QString face = cell(row, ColFontName).left(31);
    if (face.trimmed().isEmpty()) {
        face = QStringLiteral("細明體");
    }
    font.setFamily(face);
    const int size =
        designer::RoundInteger(designer::Val(cell(row, ColFontSize)), QStringLiteral("字體大小"));
    font.setPointSize(size > 0 ? size : 12);
    font.setBold(flag(row, ColBold));
    font.setUnderline(flag(row, ColUnderline));
    font.setItalic(flag(row, ColItalic));
    font.setStrikeOut(flag(row, ColStrikeOut));
    return font;
}

// Changes only the font cells, leaving the row's names, format text, position, alignment and code
// size as they were.
void SetRowFont(QStringList& row, const QFont& font)
{
    // Writing through operator[] needs an existing element, so a short row is first filled up with
    // empty cells.
    while (row.size() < GridColumnCount) {
        row << QString();
    }
    // qRound takes a positive half upward, so a chosen 10.5 points is written as 11.
    row[ColFontSize] = QString::number(qRound(font.pointSizeF()));
    row[ColFontName] = font.family();
    row[ColBold] = flagText(Faces::isBolderThanRegular(font));
    row[ColItalic] = flagText(font.italic());
    row[ColUnderline] = flagText(font.underline());
    row[ColStrikeOut] = flagText(font.strikeOut());
}

ItemRows LoadDetail(Database& db, const QString& labelId)
{
    ItemRows rows;
    // The constant 0 keeps the twelfth result column in place for a database without code sizes,
    // so the reading below is the same for both and the items load as text items.
    const QString codeSize = hasCodeSizes(db) ? QStringLiteral(R"("QRSize")") : QStringLiteral("0");
    Query q(db,
            QStringLiteral(
                R"(SELECT "ColumnName", "FormatText", "SetX", "SetY", "Alignment", "FontName", "FontSize",
            "FontBold", "FontUnderline", "FontItalic", "FontStrikeOut", %1 FROM "DetailLabelFormat" WHERE "LabelID" = ?
            ORDER BY "ItemNo")")
                .arg(codeSize),
            {labelId});
    while (q.next()) {
        // The column name fills both the name cell and the display name cell. From there on,
        // result column n goes to cell n + 1: SetX is result column 2 and grid column 3.
        const QString columnName = modDB::FieldToString(q.value(0));
        // The order must match GridColumn, because the cells are later found by position alone.
        rows << QStringList{
            columnName,
            columnName,
            modDB::FieldToString(q.value(1)),
            designer::SingleText(modDB::FieldToSingle(q.value(2), QStringLiteral("SetX"))),
            designer::SingleText(modDB::FieldToSingle(q.value(3), QStringLiteral("SetY"))),
            QString::number(modDB::FieldToInteger(q.value(4), QStringLiteral("Alignment"))),
            modDB::FieldToString(q.value(5)),
            QString::number(modDB::FieldToInteger(q.value(6), QStringLiteral("FontSize"))),
            flagText(modDB::FieldToBoolean(q.value(7), QStringLiteral("FontBold"))),
            flagText(modDB::FieldToBoolean(q.value(8), QStringLiteral("FontUnderline"))),
            flagText(modDB::FieldToBoolean(q.value(9), QStringLiteral("FontItalic"))),
            flagText(modDB::FieldToBoolean(q.value(10), QStringLiteral("FontStrikeOut"))),
            designer::SingleText(modDB::FieldToSingle(q.value(11), QStringLiteral("QRSize")))};
    }
    return rows;
}

// Returns true even when the format had no items; a failure leaves as an exception, not as false.
// It begins no transaction of its own.
bool DeleteDetail(Database& db, const QString& labelId)
{
    db.execute(QStringLiteral(R"(DELETE FROM "DetailLabelFormat" WHERE "LabelID" = ?)"), {labelId});
    return true;
}

// Each pass begins a level, deletes the old items, inserts the used rows and commits. A row that
// fails and is passed over is left out, and the save can still return true.
bool SaveDetail(AppContext& ctx, const QString& labelId, const ItemRows& rows, bool* restart)
{
    Database& db = ctx.db();
    // Must be read before begin() raises the depth: it tells whether a restart can be done here or
    // belongs to the caller.
    const bool outermost = db.transactionDepth() == 0;
    int gridRow = 0;
    QString sql;
    DetailItem item;
    qint16 itemNo = 0;
    // Captures by reference, so the report shows the row, statement and item as they stand at the
    // moment of failure.
    const auto detail = [&] {
        const QString crlf = QStringLiteral("\r\n");
        // gridRow counts from 1 and is 0 before the first row. After the last row it is one past
        // the end, where value() gives an empty row, so a commit failure is reported with blank
        // cells.
        const QStringList row = gridRow > 0 ? rows.value(gridRow - 1) : QStringList();
        return QStringLiteral("例外程序　　　　：SaveDetail") + crlf + QStringLiteral("LabelID 　　　　：") +
               labelId + crlf + QStringLiteral("I 　　　　　　　：") + QString::number(gridRow) + crlf +
               QStringLiteral("sSQL　　　　　　：") + sql + crlf + QStringLiteral("strColumnName 　：") +
               cell(row, ColColumnName) + crlf + QStringLiteral("intItemNo 　　　：") +
               QString::number(itemNo) + crlf + QStringLiteral("strFormatText 　：") +
               cell(row, ColFormatText) + crlf + QStringLiteral("intAlignment　　：") +
               QString::number(item.alignment) + crlf + QStringLiteral("sngSetX 　　　　：") +
               designer::SingleText(item.setX) + crlf + QStringLiteral("sngSetY 　　　　：") +
               designer::SingleText(item.setY) + crlf + QStringLiteral("strFontName 　　：") + item.fontName +
               crlf + QStringLiteral("intFontSize 　　：") + QString::number(item.fontSize);
    };
    for (;;) {
        ErrorTrap trap(ctx.ui(), detail);
        bool begun = false;
        int level = 0;
        // A failed commit may have ended this level: then there is nothing of it to roll back.
        trap.setTransactionLost(
            [&] { return db.transactionLost() || (begun && db.transactionDepth() < level); });
        const auto leave = [&] {
            // Rolls back only while the level begun here is still open. If the caller holds depth
            // 1 and this pass made level 2, a lost transaction leaves the depth below 2, and a
            // rollback would then strike a level that is not ours.
            if (begun && db.transactionDepth() >= level) {
                try {
                    db.rollback();
                } catch (const QrlError&) {
                    // The failure that ended the transaction already undid it.
                }
            }
            return false;
        };
        const bool done = [&] {
            // A restarted pass must begin from the same state as the first, or numbering would go
            // on from the rows already undone.
            gridRow = 0;
            itemNo = 0;
            sql.clear();
            if (!trap.run([&] {
                    db.begin();
                    begun = true;
                    level = db.transactionDepth();
                })) {
                return false;
            }
            sql = QStringLiteral(R"(DELETE FROM "DetailLabelFormat" WHERE "LabelID" = ?)");
            if (!trap.run([&] { db.execute(sql, {labelId}); })) {
                return leave();
            }
            bool withCodes = false;
            if (!trap.run([&] { withCodes = hasCodeSizes(db); })) {
                return leave();
            }
            sql = withCodes ? kInsertItem : kInsertTextItem;
            for (gridRow = 1; gridRow <= rows.size(); ++gridRow) {
                const QStringList& row = rows[gridRow - 1];
                if (!IsUsedRow(row)) {
                    continue;
                }
                // A row that fails and is passed over takes no number, so the numbers stay consecutive.
                bool written = false;
                const bool goOn = trap.run([&] {
                    // Cleared first, so that when the conversion throws, the report does not show
                    // the values of the previous row.
                    item = DetailItem{};
                    // The number is only proposed here; itemNo itself moves on after the insert
                    // has succeeded.
                    item = ItemFromRow(row, qint16(itemNo + 1));
                    const QVariantList values = itemValues(labelId, item, withCodes);
                    // Stops a QR code item from being stored as plain text without notice. Items
                    // of size 0 lose nothing and go in as usual.
                    if (!withCodes && item.qrSize > 0) {
                        throw QrlError(
                            3265,
                            QStringLiteral(
                                "此資料庫的格式項目沒有 QR 碼欄位，請先以 qrl-admin upgrade 更新資料庫"),
                            QStringLiteral("SaveDetail"));
                    }
                    db.execute(sql, values);
                    written = true;
                });
                if (!goOn) {
                    return leave();
                }
                // goOn is also true for a failure that was passed over, so a separate flag is
                // needed. If the second of three used rows fails and is skipped, the others are
                // numbered 1 and 2.
                if (written) {
                    ++itemNo;
                }
            }
            // Inside a caller's transaction this ends only the nested level; the items are kept
            // for good when the outer level commits.
            if (begun && !trap.run([&] { db.commit(); })) {
                return leave();
            }
            return true;
        }();
        if (done || !trap.restartRequested()) {
            return done;
        }
        // The caller's earlier work went with the lost transaction, so repeating only the items
        // here would store half of the save.
        if (!outermost) {
            if (restart) {
                *restart = true;
            }
            return false;
        }
    }
}

// The old items are deleted before the rows are converted, so a number out of range throws with
// the delete already done. The caller's transaction is what brings them back.
void ReplaceItems(Database& db, const QString& labelId, const ItemRows& rows)
{
    db.execute(QStringLiteral(R"(DELETE FROM "DetailLabelFormat" WHERE "LabelID" = ?)"), {labelId});
    const bool withCodes = hasCodeSizes(db);
    for (const DetailItem& item : ItemsFromRows(rows)) {
        db.execute(withCodes ? kInsertItem : kInsertTextItem, itemValues(labelId, item, withCodes));
    }
}

bool IsCodeSizeAllowed(const QString& cellText)
{
    // 0, 10 and 100 pass; 9.9 and -5 do not, although ItemFromRow would turn the negative size
    // into 0.
    const double size = designer::Val(cellText);
    return size == 0 || (size >= kMinCodeSize && size <= kMaxCodeSize);
}

// The rules run in a fixed order and the first failure returns at once, so the user gets one
// message at a time.
FormCheckResult CheckForm(const HeaderTexts& header, const ItemRows& rows)
{
    FormCheckResult r;
    const auto fail = [&](const QString& message, FormCheckResult::Focus focus = FormCheckResult::Focus::None,
                          int gridRow = 0) {
        r.ok = false;
        r.message = message;
        r.focus = focus;
        r.gridRow = gridRow;
        return r;
    };
    if (header.labelId.trimmed().isEmpty()) {
        return fail(QStringLiteral("標籤格式代碼未設定"), FormCheckResult::Focus::LabelId);
    }
    // Written as "not greater than 0", which refuses zero and negative sizes alike.
    if (!(designer::Val(header.paperWidth) > 0) || !(designer::Val(header.paperHeight) > 0)) {
        return fail(QStringLiteral("紙張大小設定不正確"));
    }
    if (!(designer::Val(header.labelWidth) > 0) || !(designer::Val(header.labelHeight) > 0)) {
        return fail(QStringLiteral("標籤大小設定不正確"));
    }
    bool anyUsed = false;
    for (int i = 0; i < rows.size(); ++i) {
        if (!IsUsedRow(rows[i])) {
            continue;
        }
        anyUsed = true;
        // Only a position of exactly 0 is refused, in either direction; a negative one passes.
        if (designer::Val(cell(rows[i], ColSetX)) == 0 || designer::Val(cell(rows[i], ColSetY)) == 0) {
            // The grid row counts unused rows too: a fault at index 2 gives row 3, even if it is
            // only the second item.
            return fail(QStringLiteral("水平位置或垂直位置設定不正確"), FormCheckResult::Focus::Grid, i + 1);
        }
    }
    if (!anyUsed) {
        return fail(QStringLiteral("標籤格式明細未設定"));
    }
    return r;
}

// The LabelID test runs once, ahead of the loop, so a restart repeats the writing but not the
// question whether the code is free.
SaveOutcome SaveFormat(AppContext& ctx, HeadLabelModel& model, const ItemRows& rows)
{
    const QString title = QStringLiteral("存檔");
    const QString labelId = model.text(QStringLiteral("LabelID"));
    Database& db = ctx.db();
    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序　　　　：\tcmdSave_Click"); });

    if (model.isNew()) {
        bool taken = false;
        if (!trap.run([&] {
                taken = db.scalar(QStringLiteral(R"(SELECT 1 FROM "HeadLabelFormat" WHERE "LabelID" = ?)"),
                                  {labelId})
                            .isValid();
            })) {
            return SaveOutcome::Failed;
        }
        if (taken) {
            ctx.ui().message(
                QStringLiteral("標籤格式代碼[") + labelId +
                    QStringLiteral("]已存在\r\n\r\n請輸入其他代碼，或取消後以修改功能變更該格式"),
                title, MsgIcon::Warning);
            return SaveOutcome::Refused;
        }
    }

    // Declared outside the loop because the trap, which serves all passes, refers to both. The
    // test for a lost transaction needs them to tell a level that has vanished from one that was
    // never begun.
    bool begun = false;
    int level = 0;
    trap.setTransactionLost([&] { return db.transactionLost() || (begun && db.transactionDepth() < level); });
    for (;;) {
        begun = false;
        const auto undo = [&] {
            // A failed commit may have ended the level already.
            if (begun && db.transactionDepth() >= level) {
                try {
                    db.rollback();
                } catch (const QrlError&) {
                    // The transaction is gone with the failure that ended it; nothing of it was kept.
                }
            }
        };
        // Rolls back before the message is shown, so the transaction is not held open while the
        // user reads it.
        const auto failed = [&] {
            undo();
            ctx.ui().message(QStringLiteral("存檔失敗"), title, MsgIcon::Warning);
            return SaveOutcome::Failed;
        };
        // A failure that ended the transaction and was answered with retry writes everything again.
        bool restart = false;
        // Returns false when the writing is to start again, after undoing what is left of this
        // pass; the callers then continue the loop. restart carries a request made inside
        // SaveDetail, whose own trap received the answer, and the other test covers the steps run
        // here.
        const auto stopped = [&] {
            if (restart || trap.restartRequested()) {
                undo();
                return false;
            }
            return true;
        };
        if (!trap.run([&] {
                db.begin();
                begun = true;
                level = db.transactionDepth();
            }) ||
            !begun) {
            // Reached also when a failed begin was ignored, since begun is then still false:
            // without a transaction, items and header could not be kept or dropped together.
            if (!stopped()) {
                continue;
            }
            return failed();
        }
        // The transaction begun above makes this call a nested one, so SaveDetail hands a restart
        // back through the flag instead of looping itself.
        if (!SaveDetail(ctx, labelId, rows, &restart)) {
            if (!stopped()) {
                continue;
            }
            return failed();
        }
        // The header goes into the same transaction as its items: without it the items are not kept.
        if (!trap.run([&] { model.write(); }) || trap.lastIgnored()) {
            // An ignored failure of the header write ends up here too, because items must not be
            // committed without their header.
            if (!stopped()) {
                continue;
            }
            return failed();
        }
        // An ignored commit failure counts as failed as well; otherwise the user would be told of
        // a save that was not kept.
        if (!trap.run([&] { db.commit(); }) || trap.lastIgnored()) {
            if (!stopped()) {
                continue;
            }
            return failed();
        }
        // Comes only after the commit, so that the model does not take a header as stored that a
        // rollback has removed.
        model.acceptWrite();
        return SaveOutcome::Saved;
    }
}

// Compares without regard to letter case and returns the constant's own spelling. Another name, an
// empty one included, gives the error text.
QString DataSourceCaption(const QString& dataTable)
{
    if (dataTable.toUpper() == FormatTables::kTicketView.toUpper()) {
        return FormatTables::kTicketView;
    }
    return QStringLiteral("**資料表錯誤**");
}

} // namespace FormatStore
