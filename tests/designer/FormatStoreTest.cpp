/*
 * Checks the rules and the storage behind the format designer without opening its window. Grid
 * rows are plain string lists: CheckForm judges them together with the header texts, ItemsFromRows
 * turns the used ones into numbered items, and SaveDetail, SaveFormat and LoadDetail carry them to
 * the database and back. HeadLabelModel holds the pending header that SaveFormat writes along with
 * the items, so the Store tests fill the model first, then save, then look at the outcome, the
 * prompts, the stored rows and the transaction depth. The last tests cover the data source names
 * and the choice of tickets for the preview.
 */
#include "FaultyFiles.h"
#include "StoredSale.h"
#include "TestEnv.h"

#include "core/QrlError.h"
#include "designer/FormatStore.h"
#include "designer/HeadLabelModel.h"
#include "designer/Preview.h"

#include <gtest/gtest.h>

using namespace FormatStore;

namespace {

// A grid row from its field name, format text, positions and alignment; the font cells follow.
QStringList row(const QString& column, const QString& text, const QString& x, const QString& y,
                const QString& alignment = QStringLiteral("0"))
{
    // The column name fills both the field cell and the display cell. The list has 12 cells and
    // ends before the code size, so a row that needs one is resized to GridColumnCount before
    // ColQRSize is set.
    return {column,
            column,
            text,
            x,
            y,
            alignment,
            QStringLiteral("細明體"),
            QStringLiteral("12"),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QStringLiteral("0")};
}

// A full-width row of empty texts, which the form check and the item numbering treat as unused.
QStringList emptyRow()
{
    QStringList r;
    for (int i = 0; i < GridColumnCount; ++i) {
        r << QString();
    }
    return r;
}

// Paper of 80 by 50 and labels of 40 by 25 pass the check, so a case can spoil a single text and
// know which rule answers.
HeaderTexts header(const QString& id = QStringLiteral("A1"))
{
    return {id, QStringLiteral("80"), QStringLiteral("50"), QStringLiteral("40"), QStringLiteral("25")};
}

// Each failing case breaks one rule while the rest of the form is sound, so the message shows
// which rule spoke. The code is the rule that sends the focus to its field, a bad position sends
// it to the grid, and the size and empty-detail rules move no focus.
TEST(FormCheck, RulesInOrderWithTheirFocus)
{
    using Focus = FormCheckResult::Focus;
    const ItemRows good = {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("2"))};
    struct Case
    {
        const char* name;
        HeaderTexts header;
        ItemRows rows;
        QString message; // empty: the check passes
        Focus focus;
        // Counts from 1 and includes unused rows: a bad row behind one good and one unused row is
        // 3. It is 0 when no grid row is to blame.
        int gridRow;
    };
    // Three spaces count as no code at all.
    HeaderTexts blanks = header(QStringLiteral("   "));
    HeaderTexts zeroWidth = header();
    zeroWidth.paperWidth = QStringLiteral("0");
    HeaderTexts loneMinus = header();
    loneMinus.paperHeight = QStringLiteral("-");
    HeaderTexts noLabelHeight = header();
    noLabelHeight.labelHeight = QString();
    HeaderTexts textWidth = header();
    textWidth.labelWidth = QStringLiteral("abc");
    // A position is refused when it is empty or zero, and "0.0" is zero as well; a negative one
    // such as -5 passes. Unused rows are not asked for positions.
    const QString positions = QStringLiteral("水平位置或垂直位置設定不正確");
    const Case cases[] = {
        {"blanks-only code", blanks, good, QStringLiteral("標籤格式代碼未設定"), Focus::LabelId, 0},
        {"paper width 0", zeroWidth, good, QStringLiteral("紙張大小設定不正確"), Focus::None, 0},
        {"paper height a lone minus", loneMinus, good, QStringLiteral("紙張大小設定不正確"), Focus::None, 0},
        {"label height empty", noLabelHeight, good, QStringLiteral("標籤大小設定不正確"), Focus::None, 0},
        {"label width not a number", textWidth, good, QStringLiteral("標籤大小設定不正確"), Focus::None, 0},
        {"empty grid", header(), {}, QStringLiteral("標籤格式明細未設定"), Focus::None, 0},
        {"only unused rows",
         header(),
         {emptyRow(), emptyRow()},
         QStringLiteral("標籤格式明細未設定"),
         Focus::None,
         0},
        {"x -5, y 3 passes",
         header(),
         {row(QStringLiteral("車次"), QString(), QStringLiteral("-5"), QStringLiteral("3"))},
         QString(),
         Focus::None,
         0},
        {"format text only is used",
         header(),
         {row(QString(), QStringLiteral("票"), QStringLiteral("1"), QStringLiteral("1"))},
         QString(),
         Focus::None,
         0},
        {"empty y on row 2",
         header(),
         {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("2")),
          row(QStringLiteral("票價"), QString(), QStringLiteral("4"), QString())},
         positions,
         Focus::Grid,
         2},
        {"x 0 on row 3 after an unused row",
         header(),
         {good[0], emptyRow(),
          row(QString(), QStringLiteral("x"), QStringLiteral("0.0"), QStringLiteral("5"))},
         positions,
         Focus::Grid,
         3},
        {"an unused row with no positions is skipped",
         header(),
         {emptyRow(), good[0]},
         QString(),
         Focus::None,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormCheckResult r = CheckForm(c.header, c.rows);
        // The expected result follows from the message: a case without one must pass.
        EXPECT_EQ(r.ok, c.message.isEmpty());
        // Compared as std::string so that a failure prints the Chinese text in a readable form.
        EXPECT_EQ(r.message.toStdString(), c.message.toStdString());
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(r.gridRow, c.gridRow);
    }
}

// Five rows go in and three items come out, numbered 1 to 3 without a gap for the unused row
// between them. The cells hold loose text on purpose, to fix how each kind of value is read.
TEST(ItemRules, UsedRowsAreNumberedConsecutivelyAndRounded)
{
    // Alignment 2.5 and the 3.5 of the next row are a pair: halves go to the even neighbour, so
    // they become 2 and 4. Rounding halves up would give 3 and 4.
    QStringList first = row(QStringLiteral("車次"), QString(), QStringLiteral("12.5"), QStringLiteral("3"),
                            QStringLiteral("2.5"));
    // "2abc" is read up to the first character that is no part of a number, which gives 2.
    QStringList third = row(QString(), QStringLiteral("票"), QStringLiteral("1"), QStringLiteral("2abc"),
                            QStringLiteral("3.5"));
    third[ColFontSize] = QStringLiteral("10.5");
    third[ColBold] = QStringLiteral("1");
    // Both 1 and -1 switch a flag on, while a text that is no number leaves it off.
    third[ColItalic] = QStringLiteral("-1");
    third[ColStrikeOut] = QStringLiteral("x");
    const QStringList fourth =
        row(QStringLiteral("票價"), QString(), QStringLiteral("-"), QStringLiteral("7"));
    const QList<DetailItem> items = ItemsFromRows({first, emptyRow(), third, fourth, emptyRow()});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].itemNo, 1);
    EXPECT_EQ(items[1].itemNo, 2);
    EXPECT_EQ(items[2].itemNo, 3);
    // 12.5 and 2 are exact in a float, so plain equality is enough here.
    EXPECT_EQ(items[0].setX, 12.5f);
    EXPECT_EQ(items[0].alignment, 2);
    EXPECT_EQ(items[1].alignment, 4);
    EXPECT_EQ(items[1].setY, 2.0f);
    EXPECT_EQ(items[1].fontSize, 10);
    EXPECT_TRUE(items[1].bold);
    EXPECT_FALSE(items[1].underline);
    EXPECT_TRUE(items[1].italic);
    EXPECT_FALSE(items[1].strikeOut);
    // A lone minus is read as 0 at this stage; refusing such a position is the task of CheckForm,
    // which is not called here.
    EXPECT_EQ(items[2].setX, 0.0f);
    EXPECT_EQ(items[2].columnName, QStringLiteral("票價"));
}

// GoogleTest builds a new fixture for each test, so each one starts from its own TestEnv and may
// delete or overwrite T01 freely.
class Store : public ::testing::Test
{
  protected:
    TestEnv env;
    Database& db() { return env.db(); }
    // Reads the first value of the result as a number, so it serves for a single stored column
    // such as PaperWidth as well as for COUNT(*).
    qlonglong count(const QString& sql, const QVariantList& params = {})
    {
        return db().scalar(sql, params).toLongLong();
    }
    // Goes through LoadDetail and joins the cells of a row with a bar, so one comparison covers
    // order, empty cells and number formatting together.
    QStringList items(const QString& id)
    {
        QStringList out;
        for (const QStringList& r : LoadDetail(db(), id)) {
            out << r.join(QLatin1Char('|'));
        }
        return out;
    }
};

// The save replaces the whole detail of T01: the items stored before are gone and the three used
// rows take the numbers 1 to 3. Reading them back shows what the conversion did to the values.
TEST_F(Store, SaveDetailReplacesTheItemsAndLoadDetailShowsThem)
{
    QStringList x = row(QStringLiteral("車次"), QStringLiteral("0"), QStringLiteral("12.5"),
                        QStringLiteral("3"), QStringLiteral("2.5"));
    x[ColUnderline] = QStringLiteral("1");
    const QStringList y = row(QString(), QStringLiteral("票"), QStringLiteral("76.3"), QStringLiteral("-4"),
                              QStringLiteral("3.5"));
    // A QR code item keeps its side in millimetres.
    QStringList code = row(QStringLiteral("車票編號"), QString(), QStringLiteral("60"), QStringLiteral("20"),
                           QStringLiteral("0"));
    code.resize(GridColumnCount);
    code[ColQRSize] = QStringLiteral("18.5");
    // SaveDetail works inside a transaction that its caller opens and ends.
    db().begin();
    ASSERT_TRUE(SaveDetail(env.ctx(), QStringLiteral("T01"), {x, emptyRow(), y, code}));
    db().commit();
    // The loaded rows have 13 cells. The first two rows were passed with 12, and their missing
    // code size comes back as 0, while alignments 2.5 and 3.5 come back as 2 and 4.
    EXPECT_EQ(items(QStringLiteral("T01")),
              QStringList({QStringLiteral("車次|車次|0|12.5|3|2|細明體|12|0|1|0|0|0"),
                           QStringLiteral("||票|76.3|-4|4|細明體|12|0|0|0|0|0"),
                           QStringLiteral("車票編號|車票編號||60|20|0|細明體|12|0|0|0|0|18.5")}));
    // Compared as a double: 76.3 has no exact binary form, so a value that had passed through a
    // float would come back slightly different and fail.
    EXPECT_EQ(
        db().scalar(QStringLiteral(
                        R"(SELECT "SetX" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 2)"))
            .toDouble(),
        76.3);
    // A set flag is stored as -1 although the grid takes and shows it as 1.
    EXPECT_EQ(
        db().scalar(QStringLiteral(R"(SELECT "FontUnderline" FROM "DetailLabelFormat" WHERE "ItemNo" = 1)"))
            .toInt(),
        -1);
    EXPECT_TRUE(env.ui().prompts().empty());
}

// The first row is sound and the second fails on its alignment of 99999, so the failure comes when
// part of the work is already done.
TEST_F(Store, SaveDetailFailureIsReportedAndLeavingRollsBack)
{
    QStringList bad = row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("99999"));
    env.ui().expectErrorReport(3);
    db().begin();
    EXPECT_FALSE(
        SaveDetail(env.ctx(), QStringLiteral("T01"),
                   {row(QStringLiteral("票價"), QString(), QStringLiteral("1"), QStringLiteral("1")), bad}));
    // The caller commits even after the failure, and the count is still 17: neither the removal of
    // the old items nor the first new row may survive.
    db().commit();
    EXPECT_EQ(count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')")),
              17);
    const QString report = env.ui().prompts().at(0).text;
    // The report names the row in hand, 2, next to the item number reached so far, 1, because the
    // second row failed before it got a number of its own.
    EXPECT_TRUE(report.contains(
        QStringLiteral("例外程序　　　　：SaveDetail\r\nLabelID 　　　　：T01\r\nI 　　　　　　　：2\r\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nstrColumnName 　：車次\r\nintItemNo 　　　：1\r\n")))
        << report.toStdString();
}

// The second round uses "t01" to show that codes differing only in case count as the same one.
TEST_F(Store, ATakenLabelIdIsRefusedAndNothingChanges)
{
    HeadLabelModel model(db());
    model.reload();
    const qlonglong before = count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat")"));
    for (const QString& id : {QStringLiteral("T01"), QStringLiteral("t01")}) {
        // Empties the prompt record, so that at(0) below is the message of this round and not of
        // the one before.
        env.ui().clear();
        model.addNew();
        model.setText(QStringLiteral("LabelID"), id);
        // Differs from the stored width of 80, so a save that overwrote the existing header would
        // show in the last check.
        model.setText(QStringLiteral("PaperWidth"), QStringLiteral("10"));
        env.ui().expectMessage();
        EXPECT_EQ(
            SaveFormat(env.ctx(), model,
                       {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("1"))}),
            SaveOutcome::Refused);
        EXPECT_EQ(env.ui().prompts().at(0).title, QStringLiteral("存檔"));
        EXPECT_TRUE(env.ui().prompts().at(0).text.contains(id));
        // The new row stays pending after a refusal, so its texts are still there for another code
        // to be entered.
        EXPECT_TRUE(model.isPending());
    }
    EXPECT_EQ(count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat")")), before);
    EXPECT_EQ(count(QStringLiteral(R"(SELECT "PaperWidth" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')")),
              80);
}

// Header and items stand or fall together. The edit begins while the header exists, the row then
// disappears, and the failed update must take the new items back with it.
TEST_F(Store, AHeaderThatCannotBeWrittenKeepsTheItemsUnchanged)
{
    HeadLabelModel model(db());
    model.reload();
    ASSERT_TRUE(model.edit());
    // Another writer removed the header meanwhile: the update finds no row.
    db().execute(QStringLiteral(R"(DELETE FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')"));
    // Two prompts are due, and prompts() holds them in order: first the error report, then the
    // plain message that the save failed.
    env.ui().expectErrorReport(5).expectMessage();
    EXPECT_EQ(SaveFormat(env.ctx(), model,
                         {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("1"))}),
              SaveOutcome::Failed);
    EXPECT_TRUE(env.ui().prompts().at(0).text.endsWith(QStringLiteral("例外程序　　　　：\tcmdSave_Click")));
    EXPECT_EQ(env.ui().prompts().at(1).text, QStringLiteral("存檔失敗"));
    EXPECT_EQ(count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')")),
              17);
    // A depth of 0 shows that the failed save left no transaction open for later statements to
    // fall into.
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_TRUE(model.isPending());
}

// The disk refuses the save once: retry in the report writes the whole format again and it is kept.
TEST_F(Store, RetryAfterAFailedWriteSavesTheWholeFormat)
{
    HeadLabelModel model(db());
    model.reload();
    ASSERT_TRUE(model.edit());
    model.setText(QStringLiteral("PaperWidth"), QStringLiteral("90"));
    const ItemRows rows = {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("1")),
                           row(QStringLiteral("票價"), QString(), QStringLiteral("2"), QStringLiteral("2"))};
    faultyfiles::arm(env.folder(), faultyfiles::Fault::WriteError, 0, 1);
    env.ui().expectErrorReport(4);
    // The outcome is kept in a variable so that heal() runs before the first check; a failed
    // assertion can then not leave the file fault armed.
    const SaveOutcome outcome = SaveFormat(env.ctx(), model, rows);
    faultyfiles::heal();
    EXPECT_EQ(outcome, SaveOutcome::Saved);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().prompts().at(0).text.contains(QStringLiteral("資料庫檔案無法讀寫")))
        << env.ui().prompts().at(0).text.toStdString();
    // Two items, not 17 and not four: the second attempt starts from the old state and does not
    // add to what the first one wrote.
    EXPECT_EQ(count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')")),
              2);
    EXPECT_EQ(count(QStringLiteral(R"(SELECT "PaperWidth" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')")),
              90);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_F(Store, ANewFormatIsSavedWithItsHeader)
{
    HeadLabelModel model(db());
    model.reload();
    model.addNew();
    // The texts pair by position with the column names that follow. The lone minus for MarginLeft
    // and the empty LabelVD are there to show that both are stored as 0.
    const QStringList texts = {QStringLiteral("B2"),  QStringLiteral("小票"),  QStringLiteral("V_車票檢視表"),
                               QStringLiteral("PDF"), QStringLiteral("100.5"), QStringLiteral("60"),
                               QStringLiteral("1.2"), QStringLiteral("-"),     QStringLiteral("45"),
                               QStringLiteral("28"),  QStringLiteral("2"),     QStringLiteral("3"),
                               QStringLiteral("2.5"), QStringLiteral("")};
    const QStringList columns = {"LabelID",     "LabelName", "DataTable",  "PrinterName", "PaperWidth",
                                 "PaperHeight", "MarginTop", "MarginLeft", "LabelWidth",  "LabelHeight",
                                 "LabelCols",   "LabelRows", "LabelHD",    "LabelVD"};
    for (int i = 0; i < columns.size(); ++i) {
        model.setText(columns[i], texts[i]);
    }
    ASSERT_EQ(SaveFormat(env.ctx(), model,
                         {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("1"))}),
              SaveOutcome::Saved);
    EXPECT_FALSE(model.isPending());
    // T01 and the new format; the model stays on the row just saved, which the texts below are
    // read from.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.text(QStringLiteral("LabelID")), QStringLiteral("B2"));
    EXPECT_EQ(model.text(QStringLiteral("MarginLeft")), QStringLiteral("0"));
    EXPECT_EQ(model.text(QStringLiteral("PaperWidth")), QStringLiteral("100.5"));
    EXPECT_EQ(model.text(QStringLiteral("LabelVD")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'B2')")), 1);
    EXPECT_EQ(
        db().scalar(QStringLiteral(R"(SELECT "MarginTop" FROM "HeadLabelFormat" WHERE "LabelID" = 'B2')"))
            .toDouble(),
        1.2);
    EXPECT_TRUE(env.ui().prompts().empty());
}

// The format list shows the formats in the order they were stored, and an edit keeps a format where it
// was, on the server too, whose own order of rows an update changes.
TEST_F(Store, AnEditedFormatKeepsItsPlaceInTheList)
{
    // Z9 is added before A1, so an order by code would give A1 T01 Z9 and differ from the stored
    // order T01 Z9 A1.
    HeadLabelModel model(db());
    model.reload();
    const ItemRows items = {row(QStringLiteral("車次"), QString(), QStringLiteral("1"), QStringLiteral("1"))};
    for (const QString& id : {QStringLiteral("Z9"), QStringLiteral("A1")}) {
        model.addNew();
        model.setText(QStringLiteral("LabelID"), id);
        model.setText(QStringLiteral("PaperWidth"), QStringLiteral("60"));
        ASSERT_EQ(SaveFormat(env.ctx(), model, items), SaveOutcome::Saved);
    }
    // Reads the rows through the model, as a list view does, and not from the table.
    const auto listed = [&] {
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r) {
            ids << model.data(model.index(r)).toString();
        }
        return ids.join(QLatin1Char(' ')).toStdString();
    };
    const std::string stored = "T01 Z9 A1";
    ASSERT_EQ(listed(), stored);
    // The first and the middle format are edited, then the first again, so a row that moved to the
    // end on update would change the list at once.
    for (const QString& id : {QStringLiteral("T01"), QStringLiteral("Z9"), QStringLiteral("T01")}) {
        model.setCurrentRow(model.find(id));
        ASSERT_TRUE(model.edit());
        model.setText(QStringLiteral("LabelName"), QStringLiteral("改過 ") + id);
        ASSERT_EQ(SaveFormat(env.ctx(), model, items), SaveOutcome::Saved);
        EXPECT_EQ(listed(), stored) << "after editing " << id.toStdString();
        EXPECT_EQ(model.text(QStringLiteral("LabelID")), id);
    }
    // A second model reads the table anew, which shows that the order comes from the stored data
    // and not from what the first model remembers.
    HeadLabelModel fresh(db());
    fresh.reload();
    EXPECT_EQ(fresh.data(fresh.index(0)).toString(), QStringLiteral("T01"));
    EXPECT_EQ(fresh.data(fresh.index(2)).toString(), QStringLiteral("A1"));
}

// Cancel has two cases: an added row disappears and the model returns to the row it was on, while
// an edited row gets its stored texts back.
TEST_F(Store, ModelCancelDropsThePendingRow)
{
    HeadLabelModel model(db());
    model.reload();
    model.addNew();
    model.setText(QStringLiteral("LabelID"), QStringLiteral("ZZ"));
    EXPECT_EQ(model.text(QStringLiteral("LabelID")), QStringLiteral("ZZ"));
    model.cancelUpdate();
    EXPECT_EQ(model.text(QStringLiteral("LabelID")), QStringLiteral("T01"));
    ASSERT_TRUE(model.edit());
    model.setText(QStringLiteral("LabelName"), QStringLiteral("changed"));
    model.cancelUpdate();
    EXPECT_EQ(model.text(QStringLiteral("LabelName")), QStringLiteral("標準車票"));
    // The search ignores case and returns the row, or -1 when no format has the code.
    EXPECT_EQ(model.find(QStringLiteral("t01")), 0);
    EXPECT_EQ(model.find(QStringLiteral("X")), -1);
}

// The known view is recognised in either case and shown in one spelling. A different table, or
// none, gives the error caption and an empty key column.
TEST(DataSource, CaptionAndKeyColumn)
{
    const struct
    {
        const char* table;
        const char* caption;
        const char* key;
    } cases[] = {{"V_車票檢視表", "V_車票檢視表", "車票編號"},
                 {"v_車票檢視表", "V_車票檢視表", "車票編號"},
                 {"O_售票紀錄", "**資料表錯誤**", ""},
                 {"", "**資料表錯誤**", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(DataSourceCaption(QString::fromUtf8(c.table)).toStdString(), c.caption);
        EXPECT_EQ(Preview::KeyColumn(QString::fromUtf8(c.table)).toStdString(), c.key);
    }
}

TEST_F(Store, PreviewTakesAtMostFiftyTickets)
{
    const QString view = QStringLiteral("V_車票檢視表");
    // With no tickets the view gives an empty list, which is not an error; a table outside the
    // known source throws.
    EXPECT_TRUE(Preview::PreviewKeys(db(), view).isEmpty());
    EXPECT_THROW(Preview::PreviewKeys(db(), QStringLiteral("O_售票紀錄")), QrlError);
    // The number is padded to seven digits, so 1 becomes A0000001 and text order agrees with
    // number order.
    for (int i = 1; i <= 60; ++i) {
        StoredSale sale = bareSale(QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')));
        sale.line = 2;
        sale.carriageClass = 2;
        storeSale(db(), sale);
    }
    const QStringList keys = Preview::PreviewKeys(db(), view);
    // Sixty tickets are stored and fifty come back, beginning with the lowest number.
    ASSERT_EQ(keys.size(), 50);
    EXPECT_EQ(keys.front(), QStringLiteral("A0000001"));
}

} // namespace
