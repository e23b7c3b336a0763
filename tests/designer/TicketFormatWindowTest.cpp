/*
 * Drives the ticket format window by key and mouse as a clerk would, and checks grid cells, focus,
 * prompts and stored rows. The Designer fixture stores a second format, S3, beside T01 and opens
 * the window. Dialogs and messages are answered from a queue: a test tells env.ui() what to
 * expect, presses the key that brings the prompt up, and reads prompts() afterwards. Changes to
 * the grid need edit() or an added format first, since browse mode takes no editing key. The
 * helpers at() and cell() count rows from 1, while direct calls on flxData count from 0.
 */
#include "StoredSale.h"
#include "TestEnv.h"

#include "designer/frmTicketFormat.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"
#include "ui/frmModSelect.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>

using namespace FormatStore;

namespace {

class Designer : public ::testing::Test
{
  protected:
    // S3 is stored before the window opens, as the tests count on finding it second in the list.
    void SetUp() override
    {
        // A second format of three items, to show after the sixteen of T01.
        env.db().execute(
            QStringLiteral(R"(INSERT INTO "HeadLabelFormat" VALUES ('S3', '小', 'V_車票檢視表', '', 60, 40,
                         0, 0, 60, 40, 1, 1, 0, 0))"));
        // Item i carries the text s followed by i and stands at i times 10 across, so the third is
        // s3 at 30 and a shifted row is easy to recognise.
        for (int i = 1; i <= 3; ++i) {
            env.db().execute(
                QStringLiteral(R"(INSERT INTO "DetailLabelFormat" VALUES ('S3', ?, '車次', ?, ?, 5, 0, '', 10,
                             0, 0, 0, 0, 0))"),
                {i, QStringLiteral("s%1").arg(i), i * 10});
        }
        open();
    }

    // Also called by a test that changes the database and needs a new window to see it.
    void open()
    {
        window = std::make_unique<frmTicketFormat>(env.ctx());
        window->show();
        // Focus and visibility are checked throughout, and both need a window that is really on
        // the screen. An assertion here leaves this helper and not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Takes the row from 1, so it equals the item number of a freshly loaded format, and the
    // column from the Col constants. A cell without an item reads the same as an empty one.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = window->flxData->item(row - 1, column);
        return item ? item->text() : QString();
    }

    void press(QWidget* target, Qt::Key key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }

    // Uses the button and not a setter, so the switching of buttons and fields is part of what the
    // tests run through.
    void edit()
    {
        QTest::mouseClick(window->cmdEdit, Qt::LeftButton);
        ASSERT_TRUE(window->isEditing());
    }

    // Moves the current cell without a mouse click or a key. The row counts from 1, as in cell().
    void at(int row, int column) { window->flxData->setCurrentCell(row - 1, column); }

    // Declared before the window, so it is destroyed after it: the window works on this context
    // until its own end.
    TestEnv env;
    std::unique_ptr<frmTicketFormat> window;
};

// The format stored first is shown with its header, caption and items, and the controls that
// belong to editing are off until cmdEdit is pressed.
TEST_F(Designer, OpensOnTheFirstFormatInBrowseMode)
{
    EXPECT_EQ(window->currentLabelID(), QStringLiteral("T01"));
    EXPECT_EQ(window->field(QStringLiteral("LabelName"))->text(), QStringLiteral("標準車票"));
    EXPECT_EQ(window->txtDataTableCaption->text(), QStringLiteral("V_車票檢視表"));
    // Item 15 is the ticket number, the row that the tests of the code size use; the field name
    // and its displayed name are the same here.
    EXPECT_EQ(cell(15, ColDisplayName), QStringLiteral("車票編號"));
    EXPECT_EQ(cell(15, ColColumnName), QStringLiteral("車票編號"));
    EXPECT_EQ(cell(1, ColFormatText), QStringLiteral("翠嶺森林鐵路　乘車票"));
    EXPECT_EQ(cell(1, ColBold), QStringLiteral("1"));
    for (QWidget* w : {static_cast<QWidget*>(window->cmdSave), static_cast<QWidget*>(window->cmdCancel),
                       static_cast<QWidget*>(window->cmdImport),
                       static_cast<QWidget*>(window->field(QStringLiteral("LabelName")))}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(window->cmdExport->isEnabled());
    // Browse mode: the grid takes no editing key.
    at(1, ColSetY);
    // The same key on the same column opens the number editor once editing has begun.
    QTest::keyClick(window->flxData, Qt::Key_5);
    EXPECT_FALSE(window->txtBuffSingle->isVisible());
}

// S3 has three items, yet the grid keeps its 17 rows. The rows that T01 had filled must therefore
// be emptied one by one, or its items would seem to belong to S3 and would be saved with it.
TEST_F(Designer, PickingAShorterFormatEmptiesTheRowsBelowIt)
{
    window->DataList1->setFocus();
    QTest::keyClick(window->DataList1, Qt::Key_Down);
    EXPECT_EQ(window->currentLabelID(), QStringLiteral("S3"));
    EXPECT_EQ(window->flxData->rowCount(), 17);
    EXPECT_EQ(cell(3, ColFormatText), QStringLiteral("s3"));
    EXPECT_EQ(cell(3, ColSetX), QStringLiteral("30"));
    for (int r = 4; r <= 16; ++r) {
        EXPECT_TRUE(cell(r, ColDisplayName).isEmpty() && cell(r, ColFormatText).isEmpty() &&
                    cell(r, ColSetX).isEmpty())
            << r;
    }
}

// Walks one row from editor to editor: digits open the editor that fits the column, Enter writes
// the value and moves on to the next column, and the focus returns to the grid.
TEST_F(Designer, CellEditorsOpenOnDigitsAndEnter)
{
    edit();
    at(2, ColSetY);
    window->flxData->setFocus();
    QTest::keyClick(window->flxData, Qt::Key_5);
    ASSERT_TRUE(window->txtBuffSingle->isVisible());
    // The key that opens the editor is already its first character, with the cursor behind it. The
    // keys that follow are appended, so 5, period and 5 give 5.5 and not a text that lost its
    // start.
    EXPECT_EQ(window->txtBuffSingle->text(), QStringLiteral("5"));
    EXPECT_EQ(window->txtBuffSingle->cursorPosition(), 1);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Period);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_5);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_FALSE(window->txtBuffSingle->isVisible());
    EXPECT_EQ(cell(2, ColSetY), QStringLiteral("5.5"));
    // The alignment column follows the vertical position, so the next key below needs no new call
    // of at().
    EXPECT_EQ(window->flxData->currentColumn(), int(ColAlignment));
    EXPECT_TRUE(window->flxData->hasFocus());

    // A keypad digit on the alignment cell opens the whole-number editor.
    QTest::keyClick(window->flxData, Qt::Key_2, Qt::KeypadModifier);
    // Alignment is a whole number and has its own editor, separate from the one for lengths.
    EXPECT_TRUE(window->txtBuffNum->isVisible());
    QTest::keyClick(window->txtBuffNum, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(cell(2, ColAlignment), QStringLiteral("2"));

    // Enter on the format text opens an empty editor; Enter again empties the cell.
    at(1, ColFormatText);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    ASSERT_TRUE(window->txtBuffText->isVisible());
    // Enter opens the editor without the cell's old text. A second Enter therefore writes the
    // empty text, which is how a cell is cleared.
    EXPECT_TRUE(window->txtBuffText->text().isEmpty());
    QTest::keyClick(window->txtBuffText, Qt::Key_Return);
    EXPECT_TRUE(cell(1, ColFormatText).isEmpty());

    // Enter on the strike-out column opens nothing.
    at(1, ColStrikeOut);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    EXPECT_FALSE(window->txtBuffText->isVisible() || window->txtBuffSingle->isVisible() ||
                 window->txtBuffNum->isVisible());
    EXPECT_TRUE(env.ui().prompts().empty());
}

// Editor and current cell can part while a text is being typed, so the editor has to remember the
// item it was opened for.
TEST_F(Designer, AnEditorWritesIntoItsOwnCell)
{
    edit();
    at(3, ColSetX);
    QTest::keyClick(window->flxData, Qt::Key_9);
    // A click elsewhere in the grid while the editor is open moves the grid's cell, not the text.
    const QRect other = window->flxData->visualRect(window->flxData->model()->index(0, ColFormatText));
    QTest::mouseClick(window->flxData->viewport(), Qt::LeftButton, {}, other.center());
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_EQ(cell(3, ColSetX), QStringLiteral("9"));
    // The row that was clicked keeps its own text.
    EXPECT_EQ(cell(1, ColFormatText), QStringLiteral("翠嶺森林鐵路　乘車票"));
}

// The second list entry is S3, stored after T01. Header fields and items must both follow the
// click, hence one check of each.
TEST_F(Designer, AClickInTheListPicksAFormat)
{
    const QRect second = window->DataList1->visualRect(window->DataList1->model()->index(1, 0));
    QTest::mouseClick(window->DataList1->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(window->currentLabelID(), QStringLiteral("S3"));
    EXPECT_EQ(window->field(QStringLiteral("PaperWidth"))->text(), QStringLiteral("60"));
    EXPECT_EQ(cell(1, ColFormatText), QStringLiteral("s1"));
}

// Opening an editor on row 16 of 17 makes the grid 19 rows long, which is 16 + 3, so there is room
// to go on typing below the last item.
TEST_F(Designer, EditorGrowsTheGridToThreeRowsBelow)
{
    edit();
    at(16, ColSetX);
    QTest::keyClick(window->flxData, Qt::Key_7);
    EXPECT_EQ(window->flxData->rowCount(), 19);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_EQ(cell(16, ColSetX), QStringLiteral("7"));
}

// A single Escape closes the editor and ends the edit mode as well. The window stays open; Escape
// closes it only when nothing is being edited.
TEST_F(Designer, EscapeInAnEditorCancelsTheEditAndKeepsTheCell)
{
    edit();
    at(1, ColFormatText);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    QTest::keyClicks(window->txtBuffText, QStringLiteral("new"));
    QTest::keyClick(window->txtBuffText, Qt::Key_Escape);
    EXPECT_FALSE(window->txtBuffText->isVisible());
    // The typed text is dropped too, so it cannot turn up in the next edit.
    EXPECT_TRUE(window->txtBuffText->text().isEmpty());
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(cell(1, ColFormatText), QStringLiteral("翠嶺森林鐵路　乘車票"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Designer, InsertAndDeleteRows)
{
    window->DataList1->setFocus();
    QTest::keyClick(window->DataList1, Qt::Key_Down);
    edit();
    // A known row count makes the growth to 6 and the return to 5 exact.
    window->flxData->setRowCount(5);
    at(3, ColFormatText);
    // A blank row goes in above the current one: s3 moves from row 3 to row 4, while s1 and s2
    // stay where they are.
    QTest::keyClick(window->flxData, Qt::Key_Insert);
    EXPECT_EQ(window->flxData->rowCount(), 6);
    EXPECT_TRUE(cell(3, ColFormatText).isEmpty());
    EXPECT_EQ(cell(4, ColFormatText), QStringLiteral("s3"));
    EXPECT_EQ(cell(2, ColFormatText), QStringLiteral("s2"));
    EXPECT_TRUE(window->isEditing()); // Insert went to the grid, not to AddNew

    at(2, ColFormatText);
    // The rows are now s1, s2, blank, s3. Taking out the second leaves s1, blank, s3.
    QTest::keyClick(window->flxData, Qt::Key_Delete);
    EXPECT_EQ(window->flxData->rowCount(), 5);
    EXPECT_TRUE(cell(2, ColFormatText).isEmpty());
    EXPECT_EQ(cell(3, ColFormatText), QStringLiteral("s3"));

    // The last remaining row is emptied instead of removed, so the grid keeps one row to type
    // into.
    window->flxData->setRowCount(1);
    at(1, ColFormatText);
    QTest::keyClick(window->flxData, Qt::Key_Delete);
    EXPECT_EQ(window->flxData->rowCount(), 1);
    EXPECT_TRUE(cell(1, ColFormatText).isEmpty() && cell(1, ColSetX).isEmpty() &&
                cell(1, ColDisplayName).isEmpty());
}

// An editor closes when the grid's cell or rows change or the focus goes elsewhere, and its text goes
// to the item it was opened for.
TEST_F(Designer, CellEditorsCloseWhenTheCellIsLeftAndWriteOnlyTheirOwnItem)
{
    edit();
    // Clicks at the cell's centre as a mouse does, which moves the current cell and the focus
    // together; at() changes the cell alone.
    const auto clickCell = [&](int row, int column) {
        const QRect r = window->flxData->visualRect(window->flxData->model()->index(row - 1, column));
        QTest::mouseClick(window->flxData->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Counts the open editors, because the rule is at most one at a time and a check of a single
    // editor would miss a second one.
    const auto editors = [&] {
        int open = 0;
        for (QLineEdit* e : {window->txtBuffText, window->txtBuffSingle, window->txtBuffNum}) {
            open += e->isVisible() ? 1 : 0;
        }
        return open;
    };
    // The texts of rows 4 and 5 are noted before anything changes, so they can be found again
    // after a row above them has been deleted.
    const QString row4Text = cell(4, ColFormatText);
    const QString row5Text = cell(5, ColFormatText);

    // Enter opens an empty editor on row 4; a click on row 2 closes it without touching row 4.
    at(4, ColFormatText);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    ASSERT_EQ(editors(), 1);
    // Nothing was typed, so closing by a click writes nothing. This differs from Enter, which
    // would store the empty text and wipe row 4.
    clickCell(2, ColFormatText);
    EXPECT_EQ(editors(), 0);
    EXPECT_EQ(cell(4, ColFormatText), row4Text);

    // Delete removes row 2; typing and Enter then go to the grid's current cell, not to the old row 4.
    QTest::keyClick(window->flxData, Qt::Key_Delete);
    // With row 2 gone, the old row 4 stands at 3 and the old row 5 at 4; the checks below follow
    // them there.
    EXPECT_EQ(cell(3, ColFormatText), row4Text);
    // A digit on the text column opens the text editor, since that column takes any character.
    QTest::keyClicks(window->flxData, QStringLiteral("7"));
    ASSERT_EQ(window->txtBuffText->isVisible(), true);
    QTest::keyClick(window->txtBuffText, Qt::Key_Return);
    EXPECT_EQ(cell(2, ColFormatText), QStringLiteral("7")) << "the edit lands on the current row";
    EXPECT_EQ(cell(3, ColFormatText), row4Text);
    EXPECT_EQ(cell(4, ColFormatText), row5Text);

    // A typed value is written to its own item when the clerk clicks elsewhere; one editor at a time.
    at(3, ColSetX);
    QTest::keyClick(window->flxData, Qt::Key_4);
    ASSERT_EQ(editors(), 1);
    // This time something was typed, so the click both closes the editor and stores the 4 in row
    // 3, where it was opened.
    clickCell(1, ColSetY);
    QTest::keyClick(window->flxData, Qt::Key_9);
    EXPECT_EQ(editors(), 1);
    EXPECT_EQ(cell(3, ColSetX), QStringLiteral("4"));
    EXPECT_EQ(cell(3, ColFormatText), row4Text);

    // Focus leaving for a header field closes the editor too.
    window->field(QStringLiteral("LabelName"))->setFocus();
    // The 9 typed before is stored on the way out, in row 1 where its editor had been opened.
    EXPECT_EQ(editors(), 0);
    EXPECT_EQ(cell(1, ColSetY), QStringLiteral("9"));
}

// What the font dialog hands back for a family's style: the installed font itself, with the weight
// the face really has (the Ming face has a Light style alone).
QFont dialogFont(const QString& family, int size, const QString& style = {})
{
    QString chosenStyle = style;
    if (chosenStyle.isEmpty()) {
        // The style the dialog opens on for a regular font: the upright one nearest to Normal.
        int distance = INT_MAX;
        for (const QString& s : QFontDatabase::styles(family)) {
            const int d = std::abs(QFontDatabase::weight(family, s) - QFont::Normal);
            // Italic and oblique styles are passed over even when their weight is nearer. A family
            // with a Light style alone ends with Light.
            if (QFontDatabase::font(family, s, size).style() == QFont::StyleNormal && d < distance) {
                distance = d;
                chosenStyle = s;
            }
        }
    }
    // Asking the database by style name gives the font its real weight, which a QFont built from
    // family and size does not carry.
    return QFontDatabase::font(family, chosenStyle, size);
}

// Bold only when the chosen style is bolder than the face's regular one; a style left as the dialog
// showed it keeps the stored flag. Sizes outside 10 to 72 are refused with a word.
TEST_F(Designer, FontDialogBoldAndSizeFollowTheInstalledFaces)
{
    // The Ming cases below rest on this: confirming a Light face must count neither as bold nor as
    // a change of style. If another build of the font is installed, the test stops here with a
    // clear reason.
    ASSERT_EQ(QFontDatabase::font(QStringLiteral("AR PL UMing TW"), QStringLiteral("Light"), 12).weight(),
              QFont::Light)
        << "the Ming face as installed has a Light style alone";
    // The face and bold texts go into the row before the dialog, the answer is what the dialog
    // returns, and the last three fields are what must follow. An empty refusal means that no
    // message is due.
    struct Case
    {
        const char* name;
        QString face;
        QString bold;
        QFont answer;
        QString boldAfter;
        QString sizeAfter;
        QString refusal = {};
    };
    const Case cases[] = {
        {"Ming confirmed as it opened stays regular", QStringLiteral("細明體"), QStringLiteral("0"),
         dialogFont(QStringLiteral("AR PL UMing TW"), 12), QStringLiteral("0"), QStringLiteral("12")},
        {"a bold Ming item confirmed stays bold", QStringLiteral("細明體"), QStringLiteral("1"),
         dialogFont(QStringLiteral("AR PL UMing TW"), 12), QStringLiteral("1"), QStringLiteral("12")},
        {"the Bold style chosen is bold", QStringLiteral("DejaVu Sans"), QStringLiteral("0"),
         dialogFont(QStringLiteral("DejaVu Sans"), 14, QStringLiteral("Bold")), QStringLiteral("1"),
         QStringLiteral("14")},
        {"the Book style chosen for a bold item is regular", QStringLiteral("DejaVu Sans"),
         QStringLiteral("1"), dialogFont(QStringLiteral("DejaVu Sans"), 12, QStringLiteral("Book")),
         QStringLiteral("0"), QStringLiteral("12")},
        {"a size below 10 is refused", QStringLiteral("細明體"), QStringLiteral("0"),
         dialogFont(QStringLiteral("AR PL UMing TW"), 8), QStringLiteral("0"), QStringLiteral("12"),
         QStringLiteral("字體大小須為 10 至 72 點，此次選擇未採用")},
        {"a size above 72 is refused", QStringLiteral("細明體"), QStringLiteral("0"),
         dialogFont(QStringLiteral("AR PL UMing TW"), 80), QStringLiteral("0"), QStringLiteral("12"),
         QStringLiteral("字體大小須為 10 至 72 點，此次選擇未採用")},
    };
    edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row index 1 is the row that at() and cell() call 2. All three cells are set anew, as the
        // case before has left its own result in them.
        window->flxData->item(1, ColFontName)->setText(c.face);
        window->flxData->item(1, ColFontSize)->setText(QStringLiteral("12"));
        window->flxData->item(1, ColBold)->setText(c.bold);
        env.ui().clear();
        // The answer is queued before the key, because Enter opens the dialog and has it answered
        // within the same call.
        env.ui().expectFont(c.answer);
        if (!c.refusal.isEmpty()) {
            // Announced only where a refusal is due, so the number of prompts is part of the
            // check.
            env.ui().expectMessage();
        }
        at(2, ColFontName);
        QTest::keyClick(window->flxData, Qt::Key_Return);
        EXPECT_EQ(cell(2, ColBold), c.boldAfter);
        // After a refusal the old size of 12 remains, since nothing of the refused choice is taken
        // over, its size included.
        EXPECT_EQ(cell(2, ColFontSize), c.sizeAfter);
        // Covers both ways: the refusal text where one is due and an empty list everywhere else.
        EXPECT_EQ(env.ui().messageTexts(), c.refusal.isEmpty() ? QStringList() : QStringList(c.refusal));
    }
}

// Counts pixels darker than 64 on the grey scale, so light greys and the paper do not add to the
// sum. A label without a picture gives 0.
int darkPixels(const QLabel* picture)
{
    const QImage image = picture->pixmap().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
        }
    }
    return dark;
}

// The code's side is typed like the other lengths, refused outside its range, and the preview draws
// the grid as it stands before anything is saved.
TEST_F(Designer, TheCodeSizeIsEditedLikeTheOtherLengths)
{
    // The preview draws stored tickets; with none sold the page would stay blank and there would
    // be nothing to compare.
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.line = 2;
    sale.carriageClass = 2;
    storeSale(env.db(), sale);
    edit();
    // Item 15 prints the ticket number at 4/45; moved up to 4/20, the grid is drawn with the ticket.
    at(15, ColSetY);
    QTest::keyClick(window->flxData, Qt::Key_2);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_0);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    // The picture with the number as text is the base that the code is measured against.
    const int textOnly = darkPixels(window->picPreview);

    at(15, ColQRSize);
    QTest::keyClick(window->flxData, Qt::Key_1);
    ASSERT_TRUE(window->txtBuffSingle->isVisible());
    // The editor opened on the 1, so adding an 8 makes the side 18.
    QTest::keyClick(window->txtBuffSingle, Qt::Key_8);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_EQ(cell(15, ColQRSize), QStringLiteral("18"));
    EXPECT_FALSE(window->txtBuffSingle->isVisible());
    // The item is the same before and after except for its code size, so a rise of more than 200
    // dark pixels comes from the code.
    EXPECT_GT(darkPixels(window->picPreview), textOnly + 200) << "the code's square in the preview";
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(
                R"(SELECT "QRSize" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 15)"))
            .toDouble(),
        0.0)
        << "nothing is stored before the save";

    // Outside its range: refused, and the editor stays open on the text.
    at(15, ColQRSize);
    env.ui().expectMessage();
    // A side of 5 lies outside the accepted range, and it is refused on Enter, not while it is
    // being typed.
    QTest::keyClick(window->flxData, Qt::Key_5);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_EQ(env.ui().messageTexts(), QStringList(FormatStore::kCodeSizeRefusal));
    EXPECT_TRUE(window->txtBuffSingle->isVisible());
    // Replaces the refused text in the editor that is still open, as a clerk would correct it, and
    // 20 is then accepted.
    window->txtBuffSingle->setText(QStringLiteral("20"));
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    EXPECT_EQ(cell(15, ColQRSize), QStringLiteral("20"));

    // Enter opens it empty; a double-click opens it on the cell's text.
    at(15, ColQRSize);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    EXPECT_TRUE(window->txtBuffSingle->isVisible());
    EXPECT_TRUE(window->txtBuffSingle->text().isEmpty());
    QTest::keyClick(window->txtBuffSingle, Qt::Key_2);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_2);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    // A click reaches only what is in view, so the cell is scrolled into sight before its position
    // is taken.
    window->flxData->scrollTo(window->flxData->model()->index(14, ColQRSize));
    // A double-click as a mouse gives it: a click, then the second press that is the double-click.
    const QPoint qrCell =
        window->flxData->visualRect(window->flxData->model()->index(14, ColQRSize)).center();
    QTest::mouseClick(window->flxData->viewport(), Qt::LeftButton, {}, qrCell);
    QTest::mouseDClick(window->flxData->viewport(), Qt::LeftButton, {}, qrCell);
    // Lets events that are still queued run before the editor is looked for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->txtBuffSingle->isVisible());
    // The 22 typed just before, which shows that the double-click reads the cell and does not
    // start empty as Enter does.
    EXPECT_EQ(window->txtBuffSingle->text(), QStringLiteral("22"));

    // Saved, the size is stored.
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    env.ui().expectMessage();
    QTest::keyClick(window->flxData, Qt::Key_F2);
    // The same query gave 0 before the save; the difference is the work of F2 alone.
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(
                R"(SELECT "QRSize" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01' AND "ItemNo" = 15)"))
            .toDouble(),
        22.0);
}

// The shown format tried on the sample ticket: printed (here into the file a machine without a
// printer gets), stored nowhere and logged nowhere; offered while browsing only.
TEST_F(Designer, TheSampleTicketPrintsTheShownFormatAndLogsNothing)
{
    // No backend stands for a machine without a printer, which sends the output into a PDF and
    // brings one message.
    modLabel::SetPrinterBackend(nullptr);
    env.ui().expectMessage();
    QTest::mouseClick(window->cmdSample, Qt::LeftButton);
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_TRUE(
        env.ui().messageTexts().first().startsWith(QStringLiteral("沒有安裝印表機，車票已存成 PDF 檔")))
        << env.ui().messageTexts().first().toStdString();
    // The files go into the tickets folder below the test's own folder, so the count starts at
    // none and is not disturbed by other tests.
    EXPECT_EQ(QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")}).size(), 1);
    // Both tables must stay empty: a sample print is neither a sale nor a reprint.
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_補印紀錄")")).toInt(), 0);
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(), 0);

    // The calibration page of the shown format goes the same way.
    env.ui().clear();
    // The queue was just cleared, so the message of the second print is announced again.
    env.ui().expectMessage();
    QTest::mouseClick(window->cmdCalibration, Qt::LeftButton);
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_TRUE(
        env.ui().messageTexts().first().startsWith(QStringLiteral("沒有安裝印表機，校正頁已存成 PDF 檔")));
    // Two files now, the sample ticket and the calibration page; a page that reused the first name
    // would leave one.
    EXPECT_EQ(QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")}).size(), 2);
    edit();
    // While editing, the grid may differ from what is stored, and both print commands are off.
    EXPECT_FALSE(window->cmdSample->isEnabled());
    EXPECT_FALSE(window->cmdCalibration->isEnabled());
}

// At the opening size every column of the item grid shows without scrolling sideways, the name field
// holds its ten Chinese characters, and Cancel shows the preview of the format the fields show.
TEST_F(Designer, TheOpeningSizeShowsEverythingAndCancelRedrawsThePreview)
{
    // Pending layout work is finished first; the widths measured below would otherwise be those of
    // an unfinished window.
    QApplication::processEvents();
    // A scroll range that ends at 0 means that all columns fit into the view.
    EXPECT_EQ(window->flxData->horizontalScrollBar()->maximum(), 0)
        << "the grid needs scrolling sideways to reach its last columns";
    QLineEdit* name = window->field(QStringLiteral("LabelName"));
    // Ten copies of one Chinese character in the field's own font give the width that is needed,
    // so the check follows the font in use.
    EXPECT_GE(name->contentsRect().width(),
              QFontMetrics(name->font()).horizontalAdvance(QString(10, QChar(0x6A19))));

    // A stored ticket is needed for the picture to show any text that could move.
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.line = 2;
    sale.carriageClass = 2;
    storeSale(env.db(), sale);
    edit();
    // The grid's preview follows an edit: the ticket number moves up into the sheet.
    at(15, ColSetY);
    QTest::keyClick(window->flxData, Qt::Key_2);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_0);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    // Taken while the change is still in the grid, as the picture to differ from after the cancel.
    const QImage edited = window->picPreview->pixmap().toImage();
    // No editor is open at this point, so Escape on the grid cancels the whole edit.
    QTest::keyClick(window->flxData, Qt::Key_Escape);
    ASSERT_FALSE(window->isEditing());
    const QImage cancelled = window->picPreview->pixmap().toImage();
    // The moved ticket number is on the edited picture and must be gone again, which takes a new
    // drawing after the cancel and not just the old texts in the fields.
    EXPECT_NE(cancelled, edited) << "the preview still shows the edit that was cancelled";
}

TEST_F(Designer, FontDialogStartsFromTheRowAndWritesItBack)
{
    edit();
    // Row index 2 is row 3 of at(), the row whose font is about to be chosen.
    window->flxData->item(2, ColFontName)->setText(QStringLiteral("Arial"));
    window->flxData->item(2, ColFontSize)->setText(QStringLiteral("12"));
    // The dialog opens from any of the font columns; here it is the bold one, elsewhere the font
    // name.
    at(3, ColBold);
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(20);
    chosen.setBold(true);
    // Bold and strike-out are set while underline and italic are not, so two flags written in the
    // wrong order would show.
    chosen.setStrikeOut(true);
    env.ui().expectFont(chosen);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    // The recorded prompt is the font the dialog opened with and its size range. Arial appears as
    // Liberation Sans, the installed face that stands in for it.
    EXPECT_EQ(env.ui().prompts()[0].text, QStringLiteral("Liberation Sans 12 [10-72]"));
    EXPECT_EQ(cell(3, ColFontName), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(cell(3, ColFontSize), QStringLiteral("20"));
    EXPECT_EQ(
        QStringList({cell(3, ColBold), cell(3, ColUnderline), cell(3, ColItalic), cell(3, ColStrikeOut)}),
        QStringList({"1", "0", "0", "1"}));
    // Once the font is written the grid goes on to the next row. Index 3 is the fourth row, at the
    // column where a new item begins.
    EXPECT_EQ(window->flxData->currentRow(), 3);
    EXPECT_EQ(window->flxData->currentColumn(), int(ColDisplayName));

    // Cancelled: nothing changes.
    at(3, ColFontName);
    // No value stands for a dialog closed by Cancel, which must leave the row as the first choice
    // made it.
    env.ui().expectFont(std::nullopt);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    EXPECT_EQ(cell(3, ColFontName), QStringLiteral("DejaVu Sans"));
}

// The dialog shows installed faces; the row keeps the office's names and what the clerk left alone.
TEST_F(Designer, FontDialogKeepsTheStoredFaceUnlessAnotherIsChosen)
{
    // The face and size are the stored texts, the shown family is what the dialog must open with,
    // and the stored face is what the row must hold afterwards.
    struct Case
    {
        const char* name;
        QString face;
        QString size;
        QString chosenFamily; // empty: OK on what the dialog opened with
        QString shownFamily;
        QString storedFace;
    };
    // Names are translated in both directions. 細明體 and 新細明體 both open on AR PL UMing TW, so after
    // a plain OK the stored name cannot be worked out from the font and has to be kept. A newly
    // chosen face is stored under the office's name if it has one, as AR PL UKai TW becomes 標楷體,
    // and otherwise under its own.
    const Case cases[] = {
        {"Ming kept",
         QStringLiteral("細明體"),
         QStringLiteral("12"),
         {},
         QStringLiteral("AR PL UMing TW"),
         QStringLiteral("細明體")},
        {"another name of the Ming face kept",
         QStringLiteral("新細明體"),
         QStringLiteral("12"),
         {},
         QStringLiteral("AR PL UMing TW"),
         QStringLiteral("新細明體")},
        {"a blank face opens on Ming and stays blank",
         QString(),
         QString(),
         {},
         QStringLiteral("AR PL UMing TW"),
         QString()},
        {"the Kai face chosen is stored as 標楷體", QStringLiteral("細明體"), QStringLiteral("12"),
         QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UMing TW"), QStringLiteral("標楷體")},
        {"a face of no mapping is stored as chosen", QStringLiteral("標楷體"), QStringLiteral("12"),
         QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UKai TW"), QStringLiteral("DejaVu Sans")},
    };
    edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList flags{"0", "0", "0", "0"};
        window->flxData->item(1, ColFontName)->setText(c.face);
        window->flxData->item(1, ColFontSize)->setText(c.size);
        // Runs over the four flag columns, which lie side by side from bold to strike-out.
        for (int col = ColBold; col <= ColStrikeOut; ++col) {
            window->flxData->item(1, col)->setText(QStringLiteral("0"));
        }
        // Without a chosen family the answer is the font the dialog showed, which is what OK
        // without a change returns.
        const QFont answer = dialogFont(c.chosenFamily.isEmpty() ? c.shownFamily : c.chosenFamily, 12);
        env.ui().clear();
        env.ui().expectFont(answer);
        at(2, ColFontName);
        QTest::keyClick(window->flxData, Qt::Key_Return);
        ASSERT_EQ(env.ui().prompts().size(), 1u);
        // The range and the 12 points appear in all cases, so the case with a blank size also
        // shows the size the dialog falls back to.
        EXPECT_EQ(env.ui().prompts()[0].text, c.shownFamily + QStringLiteral(" 12 [10-72]"));
        EXPECT_EQ(cell(2, ColFontName), c.storedFace);
        // A blank size opens the dialog on 12 points, and 12 is written.
        EXPECT_EQ(cell(2, ColFontSize), QStringLiteral("12"));
        // Confirming or changing the face must not switch on any flag.
        EXPECT_EQ(
            QStringList({cell(2, ColBold), cell(2, ColUnderline), cell(2, ColItalic), cell(2, ColStrikeOut)}),
            flags);
    }
}

TEST_F(Designer, FieldPickerFillsTheNameAndOpensThePositionEditor)
{
    edit();
    at(2, ColDisplayName);
    // Filled from inside the dialog handler through a reference, so it has to outlive the key
    // press that runs the picker.
    QStringList listed;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        // The handler is registered for frmModSelect, which is what allows the cast without a
        // check.
        auto& picker = static_cast<frmModSelect&>(d);
        for (int i = 0; i < picker.rowCount(); ++i) {
            listed << picker.text(i, 1);
        }
        // The name must occur exactly once, as its position in the list is then the row to select.
        ASSERT_EQ(listed.count(QStringLiteral("迄站英文名稱")), 1);
        picker.setCurrentRow(int(listed.indexOf(QStringLiteral("迄站英文名稱"))));
        QTest::keyClick(picker.cmdOK(), Qt::Key_Space);
    });
    QTest::keyClick(window->flxData, Qt::Key_Return);
    // The picker offers the columns of the format's data source, complete and in the view's own
    // order.
    EXPECT_EQ(listed, env.db().columnNames(QStringLiteral("V_車票檢視表")));
    EXPECT_EQ(cell(2, ColColumnName), QStringLiteral("迄站英文名稱"));
    EXPECT_EQ(cell(2, ColDisplayName), QStringLiteral("迄站英文名稱"));
    // The grid goes straight on to the horizontal position with its editor open, so the place can
    // be typed without another key.
    EXPECT_EQ(window->flxData->currentColumn(), int(ColSetX));
    EXPECT_TRUE(window->txtBuffSingle->isVisible());
    // Closes that editor before the picker is opened a second time.
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);

    // A cancelled picker empties both field columns.
    at(2, ColDisplayName);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) { d.reject(); });
    QTest::keyClick(window->flxData, Qt::Key_Return);
    // A cancelled picker does not keep the old field: both the stored name and the shown name are
    // cleared, which turns the item into a plain text.
    EXPECT_TRUE(cell(2, ColColumnName).isEmpty());
    EXPECT_TRUE(cell(2, ColDisplayName).isEmpty());
}

// Tests the two conversions without a window: from cells to a font, from empty cells to the
// default font, and from a font back into the cells.
TEST(RowFont, FromAndToTheCells)
{
    // The list is made with the full number of cells, all empty, because the Col constants index
    // straight into it.
    QStringList row(GridColumnCount);
    row[ColFontName] = QStringLiteral("Arial");
    row[ColFontSize] = QStringLiteral("12");
    row[ColBold] = QStringLiteral("1");
    row[ColUnderline] = QStringLiteral("0");
    row[ColItalic] = QStringLiteral("1");
    row[ColStrikeOut] = QStringLiteral("0");
    QFont f = RowFont(row);
    EXPECT_EQ(f.family(), QStringLiteral("Arial"));
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_FALSE(f.strikeOut());

    QStringList blank(GridColumnCount);
    // Empty cells give the office's default of 細明體 at 12 points without flags, and not the
    // application font.
    f = RowFont(blank);
    EXPECT_EQ(f.family(), QStringLiteral("細明體"));
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_FALSE(f.bold());

    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPointSize(36);
    // DemiBold is not Bold, yet the cell has room for a flag only, and it is written as 1.
    chosen.setWeight(QFont::DemiBold);
    chosen.setUnderline(true);
    SetRowFont(blank, chosen);
    // Six cells from the font name on: name, size, bold, underline, italic and strike-out, in the
    // order of the columns.
    EXPECT_EQ(blank.mid(ColFontName, 6), QStringList({"DejaVu Sans Mono", "36", "1", "1", "0", "0"}));
}

// One round of the save check: what is typed into the header, what is done to the first grid row,
// and the message that must appear.
struct CheckCase
{
    const char* name;
    QString labelId;
    QString paperHeight;
    bool clearGrid;
    QString setY1; // empty: leave the cell
    QString message;
};

TEST_F(Designer, SaveRunsTheFormCheckWithItsFocus)
{
    // The code goes from blank to N1 and only one thing is wrong in each case, so the message
    // cannot come from an earlier rule.
    const CheckCase cases[] = {
        {"blanks-only code", QStringLiteral("   "), QStringLiteral("50"), false, QString(),
         QStringLiteral("標籤格式代碼未設定")},
        {"lone minus height", QStringLiteral("N1"), QStringLiteral("-"), false, QString(),
         QStringLiteral("紙張大小設定不正確")},
        {"empty grid", QStringLiteral("N1"), QStringLiteral("50"), true, QString(),
         QStringLiteral("標籤格式明細未設定")},
        {"empty vertical position", QStringLiteral("N1"), QStringLiteral("50"), false,
         QStringLiteral("<empty>"), QStringLiteral("水平位置或垂直位置設定不正確")},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.ui().clear();
        // A refused save leaves the window adding, so the format of the round before is cancelled
        // before Insert starts a new one.
        if (window->isAdding()) {
            QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
        }
        QTest::keyClick(window->DataList1, Qt::Key_Insert);
        ASSERT_TRUE(window->isAdding());
        // A new format comes with the ticket view as its data source, which is why no case has to
        // set it.
        EXPECT_EQ(window->txtDataTableCaption->text(), QStringLiteral("V_車票檢視表"));
        EXPECT_TRUE(window->field(QStringLiteral("LabelID"))->hasFocus());
        QTest::keyClicks(window->field(QStringLiteral("LabelID")), c.labelId);
        EXPECT_EQ(window->currentLabelID(), c.labelId);
        for (const char* column : {"PaperWidth", "LabelWidth", "LabelHeight"}) {
            window->field(QString::fromLatin1(column))->setText(QStringLiteral("40"));
        }
        window->field(QStringLiteral("PaperHeight"))->setText(c.paperHeight);
        // The case of the empty grid leaves the rows as a new format has them, without any item.
        if (!c.clearGrid) {
            window->flxData->setRowCount(2);
            for (int col : {int(ColColumnName), int(ColDisplayName)}) {
                window->flxData->setItem(0, col, new QTableWidgetItem(QStringLiteral("車次")));
            }
            // A negative position is allowed, so the vertical one is the only cell that can fail.
            window->flxData->setItem(0, ColSetX, new QTableWidgetItem(QStringLiteral("-5")));
            // Any text in setY1 means that the cell is left empty; without one it gets a sound 3.
            window->flxData->setItem(
                0, ColSetY, new QTableWidgetItem(c.setY1.isEmpty() ? QStringLiteral("3") : QString()));
        }
        // The focus is put on a field that no rule points to, so finding it on the code or on the
        // grid afterwards is the work of the check.
        window->field(QStringLiteral("LabelName"))->setFocus();
        env.ui().expectMessage();
        QTest::keyClick(window->field(QStringLiteral("LabelName")), Qt::Key_F2);
        ASSERT_EQ(env.ui().prompts().size(), 1u);
        EXPECT_EQ(env.ui().prompts()[0].text, c.message);
        EXPECT_EQ(env.ui().prompts()[0].title, QStringLiteral("表單資料檢查失敗"));
        EXPECT_EQ(env.ui().prompts()[0].icon, MsgIcon::Warning);
        // A refused save keeps the new format open for correction.
        EXPECT_TRUE(window->isAdding());
        if (c.message == QStringLiteral("標籤格式代碼未設定")) {
            EXPECT_TRUE(window->field(QStringLiteral("LabelID"))->hasFocus());
        }
        if (!c.setY1.isEmpty()) {
            // The grid goes to the first item, index 0, and to the horizontal position even though
            // the vertical one is missing: the message covers both.
            EXPECT_EQ(window->flxData->currentRow(), 0);
            EXPECT_EQ(window->flxData->currentColumn(), int(ColSetX));
            EXPECT_TRUE(window->flxData->hasFocus());
        }
    }
    // Still T01 and S3, so none of the four refused saves stored a header.
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "HeadLabelFormat")")).toInt(), 2);
}

// Types a whole format the way a clerk does, from Insert in the list to F2, and thereby checks the
// path of the focus through header and grid as well as the stored result.
TEST_F(Designer, ANewFormatFromTheKeyboardIsSaved)
{
    QTest::keyClick(window->DataList1, Qt::Key_Insert);
    QLineEdit* id = window->field(QStringLiteral("LabelID"));
    ASSERT_TRUE(id->hasFocus());
    // The code takes capitals; Enter moves on through the header fields; a length takes no letter.
    QTest::keyClicks(id, QStringLiteral("k1"));
    EXPECT_EQ(id->text(), QStringLiteral("K1"));
    EXPECT_EQ(window->currentLabelID(), QStringLiteral("K1"));
    QTest::keyClick(id, Qt::Key_Return);
    ASSERT_TRUE(window->field(QStringLiteral("LabelName"))->hasFocus());
    // An empty field keeps the focus on Enter; a filled one moves on.
    QTest::keyClick(window->field(QStringLiteral("LabelName")), Qt::Key_Return);
    ASSERT_TRUE(window->field(QStringLiteral("LabelName"))->hasFocus());
    QTest::keyClicks(window->field(QStringLiteral("LabelName")), QStringLiteral("k1"));
    QTest::keyClick(window->field(QStringLiteral("LabelName")), Qt::Key_Return);
    QLineEdit* width = window->field(QStringLiteral("PaperWidth"));
    ASSERT_TRUE(width->hasFocus());
    // The x is swallowed as it is typed, leaving 80 and not a text that the save would have to
    // refuse.
    QTest::keyClicks(width, QStringLiteral("8x0"));
    EXPECT_EQ(width->text(), QStringLiteral("80"));
    // Fills the rest directly, as the typing rules are covered above. The name is replaced by a
    // Chinese one to see it stored unchanged, and the margins and gaps are left alone.
    const char* values[][2] = {{"LabelName", "鍵盤"}, {"PaperHeight", "50"}, {"LabelWidth", "80"},
                               {"LabelHeight", "50"}, {"LabelCols", "1"},    {"LabelRows", "1"}};
    for (const auto& v : values) {
        window->field(QString::fromLatin1(v[0]))->setText(QString::fromUtf8(v[1]));
    }
    // Enter on the last header field moves to the grid; the item is typed cell by cell.
    QTest::keyClick(window->field(QStringLiteral("LabelVD")), Qt::Key_Return);
    EXPECT_TRUE(window->flxData->hasFocus());
    at(1, ColFormatText);
    QTest::keyClick(window->flxData, Qt::Key_Return);
    QTest::keyClicks(window->txtBuffText, QStringLiteral("hello"));
    QTest::keyClick(window->txtBuffText, Qt::Key_Return);
    // Enter moved the grid from the text to the horizontal position, so 1 and 2 give 12 there, and
    // the 4 typed after the next Enter lands in the vertical one.
    QTest::keyClick(window->flxData, Qt::Key_1);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_2);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    QTest::keyClick(window->flxData, Qt::Key_4);
    QTest::keyClick(window->txtBuffSingle, Qt::Key_Return);
    env.ui().expectMessage();
    // F2 saves from the grid as it does from a header field.
    QTest::keyClick(window->flxData, Qt::Key_F2);
    ASSERT_EQ(env.ui().messageTexts(), QStringList({QStringLiteral("存檔成功")}));
    EXPECT_FALSE(window->isAdding());
    {
        // The positions are stored as numbers, read alike from either engine.
        Query item(env.db(), QStringLiteral(R"(SELECT "FormatText", "SetX", "SetY" FROM "DetailLabelFormat"
                                              WHERE "LabelID" = 'K1' AND "ItemNo" = 1)"));
        ASSERT_TRUE(item.next());
        EXPECT_EQ(item.value(0), QVariant(QStringLiteral("hello")));
        EXPECT_EQ(item.value(1), QVariant(12.0));
        EXPECT_EQ(item.value(2), QVariant(4.0));
    }
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "LabelName" FROM "HeadLabelFormat" WHERE "LabelID" = 'K1')"))
            .toString(),
        QStringLiteral("鍵盤"));
    // T01, S3 and the new K1: the list shows the saved format without being opened again.
    EXPECT_EQ(window->DataList1->model()->rowCount(), 3);
}

// Enter on the printer field opens the print setup in place of moving on to the next field.
TEST_F(Designer, PrinterFieldOpensThePrintSetup)
{
    edit();
    QLineEdit* printer = window->field(QStringLiteral("PrinterName"));
    printer->setFocus();
    // Two answers are queued in order: first a chosen printer, then a cancelled dialog, which must
    // leave the name as it is.
    env.ui().expectPrintSetup(QStringLiteral("Office-Label")).expectPrintSetup(std::nullopt);
    QTest::keyClick(printer, Qt::Key_Return);
    EXPECT_EQ(printer->text(), QStringLiteral("Office-Label"));
    QTest::keyClick(printer, Qt::Key_Return);
    EXPECT_EQ(printer->text(), QStringLiteral("Office-Label"));
    // The second dialog was given the printer chosen in the first, so it starts from the field's
    // present text.
    EXPECT_EQ(env.ui().prompts().at(1).text, QStringLiteral("Office-Label"));
}

TEST_F(Designer, ATakenCodeIsRefusedAtSaveAndTheWindowStaysAdding)
{
    QTest::keyClick(window->DataList1, Qt::Key_Insert);
    // Typed in small letters, the code becomes S3 in the field and so meets the stored one.
    QTest::keyClicks(window->field(QStringLiteral("LabelID")), QStringLiteral("s3"));
    // The width of 40 differs from the stored 60, and the item below is an x, so an overwritten S3
    // would show in either table.
    for (const char* column : {"PaperWidth", "PaperHeight", "LabelWidth", "LabelHeight"}) {
        window->field(QString::fromLatin1(column))->setText(QStringLiteral("40"));
    }
    window->flxData->setItem(0, ColFormatText, new QTableWidgetItem(QStringLiteral("x")));
    window->flxData->setItem(0, ColSetX, new QTableWidgetItem(QStringLiteral("1")));
    window->flxData->setItem(0, ColSetY, new QTableWidgetItem(QStringLiteral("1")));
    env.ui().expectMessage();
    // The form itself is sound, so the save passes the form check and is refused by the look-up of
    // the code.
    QTest::keyClick(window->flxData, Qt::Key_F2);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().prompts()[0].text.startsWith(QStringLiteral("標籤格式代碼[S3]已存在")));
    EXPECT_TRUE(window->isAdding());
    QStringList texts;
    Query items(
        env.db(),
        QStringLiteral(
            R"(SELECT "FormatText" FROM "DetailLabelFormat" WHERE "LabelID" = 'S3' ORDER BY "ItemNo")"));
    while (items.next()) {
        texts << items.value(0).toString();
    }
    // All three items are still there in their old order, which rules out that they were replaced
    // or added to.
    EXPECT_EQ(texts, QStringList({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "PaperWidth" FROM "HeadLabelFormat" WHERE "LabelID" = 'S3')"))
            .toInt(),
        60);
}

// With nothing being edited, Escape closes the window itself.
TEST_F(Designer, EscapeClosesInBrowseMode)
{
    QTest::keyClick(window->flxData, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Designer, AnotherDataTableShowsTheErrorCaption)
{
    env.db().execute(
        QStringLiteral(R"(UPDATE "HeadLabelFormat" SET "DataTable" = 'O_售票紀錄' WHERE "LabelID" = 'S3')"));
    // The old window goes first. The assignment in open() would otherwise build the new window
    // while the old one still exists.
    window.reset();
    open();
    window->DataList1->setFocus();
    // Its preview cannot select tickets: the error report names the preview.
    env.ui().expectErrorReport(3);
    QTest::keyClick(window->DataList1, Qt::Key_Down);
    EXPECT_EQ(window->txtDataTableCaption->text(), QStringLiteral("**資料表錯誤**"));
    EXPECT_TRUE(env.ui().prompts().at(0).text.endsWith(QStringLiteral("PrintPreview")));
}

// Deletion asks no question, so an empty list of prompts is part of the result. The items go
// together with the header, which leaves no rows behind under a code that no longer exists, and
// the list drops its entry at once.
TEST_F(Designer, DeleteRemovesItemsAndHeaderWithoutAsking)
{
    window->DataList1->setFocus();
    QTest::keyClick(window->DataList1, Qt::Key_Down);
    QTest::mouseClick(window->cmdDelete, Qt::LeftButton);
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat" WHERE "LabelID" = 'S3')"))
            .toInt(),
        0);
    // T01 remains, so the deletion was limited to the selected code.
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "HeadLabelFormat")")).toInt(), 1);
    EXPECT_EQ(window->DataList1->model()->rowCount(), 1);
}

// With no format stored, the window still opens, and the two commands that need a current format
// answer with a message.
TEST(DesignerEmpty, OpensEmptyAndRefusesEditAndDeleteWithAMessage)
{
    TestEnv env(TestEnv::Data::Empty);
    frmTicketFormat window(env.ctx());
    window.show();
    EXPECT_TRUE(window.currentLabelID().isEmpty());
    EXPECT_TRUE(window.field(QStringLiteral("LabelID"))->text().isEmpty());
    // Asking for the first row with value() gives an empty list if the grid has no rows, so the
    // check holds with or without a blank row.
    EXPECT_TRUE(window.gridRows().value(0).join(QString()).isEmpty());
    env.ui().expectMessage().expectMessage();
    QTest::mouseClick(window.cmdEdit, Qt::LeftButton);
    QTest::mouseClick(window.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(env.ui().messageTexts(), QStringList({QStringLiteral("目前沒有可修改的標籤格式"),
                                                    QStringLiteral("目前沒有可刪除的標籤格式")}));
    EXPECT_FALSE(window.isEditing());
}

TEST_F(Designer, ExportAndImportButtons)
{
    // The chosen path has no extension; the export adds .xml, which the message and the file name
    // below must show.
    const QString path = QDir(env.folder()).filePath(QStringLiteral("T01"));
    // The file dialog comes first and the message after it, in the order in which they are queued.
    env.ui().expectSaveFile(path).expectMessage();
    QTest::mouseClick(window->cmdExport, Qt::LeftButton);
    EXPECT_EQ(env.ui().prompts()[0].text, QStringLiteral("匯出格式[T01]"));
    EXPECT_EQ(env.ui().prompts()[1].text, QStringLiteral("匯出成功\r\n\r\n已匯出格式代碼[T01]\r\n至檔案[") +
                                              path + QStringLiteral(".xml]"));
    EXPECT_EQ(env.ui().prompts()[1].icon, MsgIcon::Information);
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".xml")));

    // Import is offered only while adding or editing. The format is there already, and one more item
    // of it in the file changes nothing: the import is refused whole with one message.
    QFile exported(path + QStringLiteral(".xml"));
    ASSERT_TRUE(exported.open(QIODevice::ReadWrite));
    QByteArray xml = exported.readAll();
    const qsizetype item = xml.indexOf("<DetailLabelFormat>");
    // Cuts out the first item element with both of its tags; 20 is the length of the closing tag.
    QByteArray extra = xml.mid(item, xml.indexOf("</DetailLabelFormat>") + 20 - item);
    // T01 has items 1 to 17, so 18 is a number that an import adding only what is missing would
    // have accepted.
    extra.replace("<ItemNo>1</ItemNo>", "<ItemNo>18</ItemNo>");
    xml.insert(xml.indexOf("</dataroot>"), extra);
    // The file is emptied first so that the longer text replaces the old one and does not follow
    // it.
    exported.resize(0);
    exported.write(xml);
    // Closing writes the buffer out, so the import reads the complete file.
    exported.close();
    const auto itemCount = [&] {
        return env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "DetailLabelFormat")")).toInt();
    };
    // Counted over all formats, so an item imported under any code would be noticed.
    const int before = itemCount();
    edit();
    env.ui().clear();
    // Three prompts are due in this order: the file dialog, the reason for the refusal, and the
    // message that the import failed.
    env.ui().expectOpenFile(path + QStringLiteral(".xml")).expectMessage().expectMessage();
    QTest::mouseClick(window->cmdImport, Qt::LeftButton);
    ASSERT_EQ(env.ui().prompts().size(), 3u);
    EXPECT_EQ(env.ui().prompts()[0].text, QStringLiteral("匯入格式檔案"));
    EXPECT_EQ(env.ui().prompts()[1].title, QStringLiteral("載入XML檔案"));
    EXPECT_EQ(env.ui().prompts()[1].text,
              QStringLiteral("格式[T01]已存在於資料庫；匯入不會取代或增補既有的格式，未匯入任何資料"));
    EXPECT_EQ(env.ui().prompts()[2].text, QStringLiteral("匯入失敗"));
    EXPECT_EQ(itemCount(), before);

    // A cancelled dialog ends the command silently.
    env.ui().clear();
    // An empty path stands for a cancelled dialog, which is then the only prompt of the command.
    env.ui().expectOpenFile(QString());
    QTest::mouseClick(window->cmdImport, Qt::LeftButton);
    EXPECT_EQ(env.ui().prompts().size(), 1u);
}

} // namespace
