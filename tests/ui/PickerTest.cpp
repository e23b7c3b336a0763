/*
 * Opens the list picker and the calendar as modal dialogs and works them as a user would. A test
 * first registers a callback with env.ui().expectDialog(); the callback clicks, types or reads
 * while the dialog is up, and the outcome is checked once the modal call has returned. For the
 * list that outcome is the number of chosen rows with their values and names, whether the rows
 * came from a query or from the caller. For the calendar it is the caller's own text, which a
 * cancel must leave as it was.
 */
#include "TestEnv.h"
#include "core/Twips.h"
#include "data/PagedModel.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives rows 0 to 3 as A001, A002, A003, B001; the tests that click by row number count on this
// order.
const QString kStations = QStringLiteral(
    R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" IN ('A001', 'A002', 'A003', 'B001') ORDER BY "車站代碼")");

// Keys go where the focus of the dialog is, as a real key press would.
QWidget* focusOf(QWidget& w)
{
    // focusWidget() is null while no child of the dialog has the focus; the key then goes to the
    // dialog itself.
    return w.focusWidget() ? w.focusWidget() : &w;
}

QStringList column(const frmModSelect& d, int col)
{
    // Follows the order on display, so it gives another result after a click on a heading.
    QStringList out;
    for (int i = 0; i < d.rowCount(); ++i) {
        out << d.text(i, col);
    }
    return out;
}

void clickHeading(frmModSelect& d, int col)
{
    QHeaderView* header = d.lstvMain()->header();
    // The middle of the section, because a press near its edge would begin a resize instead of a
    // sort. The click goes to the viewport, the part of the header that takes the mouse.
    const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void clickRow(frmModSelect& d, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTreeView* list = d.lstvMain();
    // The row is counted as displayed, after sorting. It has to be scrolled into view, since the
    // click lands wherever the row's rectangle is.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
}

TEST(ListPicker, EmptyResultShowsHeadingsAndOkChoosesNothing)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"),
                             {QStringLiteral("Z999")});
    QStringList headings;
    // Starts at -1 so that a callback that never ran cannot pass for an empty list.
    int rows = -1;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        rows = picker.rowCount();
        headings = picker.headings();
        // With no row to choose, OK has the same result as a cancel: a count of 0 and no values.
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.showModal(), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(headings, (QStringList{QStringLiteral("車站代碼"), QStringLiteral("車站名稱")}));
    EXPECT_EQ(dlg.SelectedCount(), 0);
    EXPECT_TRUE(dlg.SelectedValue().isEmpty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("選擇"));
}

TEST(ListPicker, SortByNameThenChooseTopRow)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setWindowTitle(QStringLiteral("選擇欲抵達的車站"));
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表"
        WHERE "車站代碼" IN ('A002', 'A003', 'B001', 'B002') ORDER BY "車站代碼")"));
    QStringList byName;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        EXPECT_EQ(column(dlg, 0), (QStringList{"A002", "A003", "B001", "B002"}));
        clickHeading(dlg, 1);
        byName = column(dlg, 1);
        // Row 0 is now B002, which the query gave last. A picker that mixed up the displayed order
        // with the query's would hand back A002.
        clickRow(dlg, 0);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    ASSERT_EQ(dlg.showModal(), 1);
    // 千岩 (B002) sorts first by its text, the last row of the query.
    EXPECT_EQ(byName.value(0), QStringLiteral("千岩"));
    EXPECT_EQ(dlg.SelectedValue(), QStringList{QStringLiteral("B002")});
    EXPECT_EQ(dlg.SelectedName(), QStringList{QStringLiteral("千岩")});
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("選擇欲抵達的車站"));
}

TEST(ListPicker, HeadingClicksCycleTheDirection)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(kStations);
    std::vector<QStringList> orders;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        // Four clicks on heading 0 end in descending order, so the move to heading 1 can show that
        // the direction is carried over; after an odd number of clicks it would look like a fresh
        // ascending sort.
        for (int col : {0, 0, 0, 0, 1}) {
            clickHeading(dlg, col);
            orders.push_back(column(dlg, 0));
        }
        dlg.reject();
    });
    dlg.showModal();
    const QStringList up = {"A001", "A002", "A003", "B001"};
    const QStringList down = {"B001", "A003", "A002", "A001"};
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(orders.size(), 5u);
    EXPECT_EQ(orders[0], up) << "first click sorts ascending";
    EXPECT_EQ(orders[1], down) << "second click on the same heading reverses";
    EXPECT_EQ(orders[2], up) << "third click ascending again";
    EXPECT_EQ(orders[3], down);
    // Another heading keeps the direction: the names descending.
    QStringList byName = column(dlg, 1);
    QStringList expected = byName;
    // QString::compare() goes by character code, not by the rules of a language, so the expected
    // order does not depend on the machine's locale.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a.compare(b) > 0; });
    EXPECT_EQ(byName, expected);
    EXPECT_EQ(dlg.sortColumn(), 1);
    EXPECT_EQ(dlg.sortOrder(), Qt::DescendingOrder);
}

TEST(ListPicker, FirstColumnIsTrimmedOthersKeepTheirSpaces)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    // One row made of constants, so the spaces and the NULL are in plain sight and no table is
    // needed.
    dlg.setSelectCommandText(QStringLiteral("SELECT '  A1  ' AS \"代碼\", '  甲  ' AS \"名稱\", NULL AS \"備註\""));
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        // No row is clicked first: the dialog opens with its first row current, and Enter takes
        // that.
        QTest::keyClick(focusOf(d), Qt::Key_Return);
    });
    ASSERT_EQ(dlg.showModal(), 1);
    EXPECT_EQ(dlg.SelectedValue(), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(dlg.SelectedName(), QStringList{QStringLiteral("  甲  ")});
    // QString() equals any empty string, so this asks that a NULL reads as empty text.
    EXPECT_EQ(dlg.text(0, 2), QString());
}

TEST(ListPicker, WaysToCloseIt)
{
    struct Case
    {
        const char* name;
        std::function<void(frmModSelect&)> drive;
        // The codes expected back. Its size is also the expected result of showModal() and the
        // expected number of names, so an empty list means that nothing was chosen.
        QStringList values;
    };
    const std::vector<Case> cases = {
        {"Enter takes the current row", [](frmModSelect& d) { QTest::keyClick(focusOf(d), Qt::Key_Return); },
         {"A001"}},
        {"arrow down then Enter",
         [](frmModSelect& d) {
             QTest::keyClick(focusOf(d), Qt::Key_Down);
             // The Enter of the number pad, a different key code from the Return used in the case
             // before; both must confirm.
             QTest::keyClick(focusOf(d), Qt::Key_Enter);
         },
         {"A002"}},
        {"double click on a row",
         [](frmModSelect& d) {
             QTreeView* list = d.lstvMain();
             const QPoint p = list->visualRect(list->model()->index(2, 0)).center();
             // A real double click arrives as a click followed by a double click, so both are
             // sent. Row 2 is A003.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
         },
         {"A003"}},
        {"Esc cancels", [](frmModSelect& d) { QTest::keyClick(focusOf(d), Qt::Key_Escape); }, {}},
        {"cancel button",
         [](frmModSelect& d) {
             // A row is chosen first, so the empty result shows that the cancel threw the choice
             // away.
             clickRow(d, 1);
             QTest::mouseClick(d.cmdCancel(), Qt::LeftButton);
         },
         {}},
        {"close box is a cancel",
         [](frmModSelect& d) {
             clickRow(d, 1);
             d.close();
         },
         {}},
        {"OK with no row chosen",
         [](frmModSelect& d) {
             // Needed because the dialog opens with a row already chosen, which OK would otherwise
             // take.
             d.lstvMain()->clearSelection();
             QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
         },
         {}},
    };
    // A new environment and dialog for each case, so that no choice carries over from the one
    // before.
    for (const Case& c : cases) {
        TestEnv env;
        frmModSelect dlg(env.ctx());
        dlg.setSelectCommandText(kStations);
        env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) { c.drive(dlg); });
        EXPECT_EQ(dlg.showModal(), c.values.size()) << c.name;
        EXPECT_EQ(dlg.SelectedValue(), c.values) << c.name;
        EXPECT_EQ(dlg.SelectedName().size(), c.values.size()) << c.name;
    }
}

TEST(ListPicker, MultiSelectReturnsRowsInListOrder)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setMultiSelect(true);
    dlg.setSelectCommandText(kStations);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        // Two clicks turn the list round to B001, A003, A002, A001. Row 3 is then A001 and row 0,
        // added with Ctrl, is B001. The result starts with B001, so it follows the list and not
        // the order of the clicks.
        clickHeading(dlg, 0);
        clickHeading(dlg, 0);
        clickRow(dlg, 3);
        clickRow(dlg, 0, Qt::ControlModifier);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.showModal(), 2);
    EXPECT_EQ(dlg.SelectedValue(), (QStringList{"B001", "A001"}));
    EXPECT_EQ(dlg.SelectedName(), (QStringList{QStringLiteral("曉霞"), QStringLiteral("嵐谷")}));
}

TEST(ListPicker, SingleChoiceByDefault)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    EXPECT_FALSE(dlg.MultiSelect());
    dlg.setSelectCommandText(kStations);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        clickRow(dlg, 3);
        // Here Ctrl adds nothing: the click on row 0 replaces B001 by A001, and one row comes
        // back.
        clickRow(dlg, 0, Qt::ControlModifier);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.showModal(), 1);
    EXPECT_EQ(dlg.SelectedValue(), QStringList{"A001"});
}

TEST(ListPicker, BoundValuesStayValues)
{
    TestEnv env;
    const QString sql = QStringLiteral(
        R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" LIKE ? || '%' ORDER BY "車站代碼")");
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("B"), 2}, {QStringLiteral("' OR '1'='1"), 0}, {QStringLiteral("A01"), 8}};
    for (const auto& [text, rows] : cases) {
        frmModSelect dlg(env.ctx());
        dlg.setSelectCommandText(sql, {text});
        int seen = -1;
        env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
            seen = dlg.rowCount();
            dlg.reject();
        });
        dlg.showModal();
        EXPECT_EQ(seen, rows) << text.toStdString();
    }
}

TEST(ListPicker, ColumnsShareTheListWidth)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "車站代碼", "車站名稱", "車站英文名稱" FROM "B_車站代碼表")"));
    // Fills the list directly, so the widths can be measured without opening the dialog.
    dlg.subRefresh();
    QTreeView* list = dlg.lstvMain();
    ASSERT_EQ(list->model()->columnCount(), 3);
    // twips(300) is held back from the width and the rest is split evenly; the whole-number
    // division may leave a pixel or two over.
    const int expected = (list->width() - twips(300)) / 3;
    // Keeps the comparison below from passing on columns of next to no width.
    EXPECT_GT(expected, 20);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->columnWidth(i), expected) << i;
    }
    EXPECT_EQ(dlg.rowCount(), 19);
}

TEST(ListPicker, FillFailureIsReportedAndLeavesAnEmptyList)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "車站代碼" FROM "沒有這個表")"));
    // Has to stand before showModal(), because the query runs and fails while the dialog is
    // opening.
    env.ui().expectErrorReport(3);
    int rows = -1;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        rows = dlg.rowCount();
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.showModal(), 0);
    EXPECT_EQ(rows, 0);
    // Makes sure there is a prompt before the first one is read.
    ASSERT_GE(env.ui().prompts().size(), 1u);
    // The report names the routine in which the fill failed.
    EXPECT_TRUE(env.ui().prompts()[0].text.contains(QStringLiteral("例外程序：\tfrmModSelect.subRefresh")));
    EXPECT_FALSE(env.ctx().shared.bolConnOpen) << "leaving the fill closes nothing half-open";
}

TEST(ListPicker, CallerFillsTheList)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setMultiSelect(false);
    // No command text is set, so the list holds just these headings and the rows added below.
    dlg.subSetColumns({QStringLiteral("欄位名稱"), QStringLiteral("型別")});
    // The spaces round the first value are there to be trimmed: the rule for the first column of a
    // query holds for added rows too.
    dlg.addRow({QStringLiteral(" 車票編號 "), QStringLiteral("TEXT")});
    dlg.addRow({QStringLiteral("票價"), QStringLiteral("INTEGER")});
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        clickRow(dlg, 1);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.showModal(), 1);
    EXPECT_EQ(dlg.SelectedValue(), QStringList{QStringLiteral("票價")});
    EXPECT_EQ(dlg.SelectedName(), QStringList{QStringLiteral("INTEGER")});
    EXPECT_EQ(dlg.text(0, 0), QStringLiteral("車票編號"));
}

TEST(ListPicker, ChooseInOneCall)
{
    TestEnv env;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) {
        // End moves to the last row of kStations, B001, and Return takes it.
        QTest::keyClick(focusOf(d), Qt::Key_End);
        QTest::keyClick(focusOf(d), Qt::Key_Return);
    });
    const auto choice = frmModSelect::choose(env.ctx(), nullptr, QStringLiteral("選擇本地車站代碼"), kStations);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->value, QStringLiteral("B001"));
    EXPECT_EQ(choice->name, QStringLiteral("曉霞"));

    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) { d.reject(); });
    // A cancel gives an empty optional, so the caller can tell it from a chosen row whose texts
    // are empty.
    EXPECT_FALSE(frmModSelect::choose(env.ctx(), nullptr, QString(), kStations).has_value());
}

// The calendar's cell of a day of the shown month.
QPoint dayCell(frmCalendar& d, int day)
{
    // QCalendarWidget has no public access to its grid, so the table is looked up by type among
    // its children.
    auto* view = d.mvw()->findChild<QTableView*>();
    QAbstractItemModel* model = view->model();
    // Row 0 holds the names of the weekdays.
    for (int r = 1; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            // The first cell with the number wins. The grid also shows days of the months on
            // either side, so a number near the start or end of a month may be found in one of
            // those; the 20th, which the test asks for, is not among them.
            if (model->data(i).toInt() == day) {
                return view->visualRect(i).center();
            }
        }
    }
    return {};
}

TEST(DatePicker, ChoosingAndCancelling)
{
    struct Case
    {
        const char* name;
        // Sets the clock, and so the day the calendar opens on. before is the text handed in,
        // after the text expected back, and chosen the expected result of PickDate().
        QDate today;
        std::function<void(frmCalendar&)> drive;
        QString before;
        QString after;
        bool chosen;
    };
    const std::vector<Case> cases = {
        {"Enter at once gives today", QDate(2026, 12, 18),
         [](frmCalendar& d) { QTest::keyClick(focusOf(d), Qt::Key_Return); }, QString(), "2026/12/18", true},
        {"January the 5th has leading zeros", QDate(2008, 1, 5),
         [](frmCalendar& d) { QTest::keyClick(focusOf(d), Qt::Key_Enter); }, "x", "2008/01/05", true},
        {"arrow keys move the day, Enter takes it", QDate(2008, 2, 27),
         [](frmCalendar& d) {
             // 2008 is a leap year: three steps from February 27 pass the 28th and the 29th and
             // reach March 1.
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(focusOf(d), Qt::Key_Right);
             }
             QTest::keyClick(focusOf(d), Qt::Key_Return);
         },
         QString(), "2008/03/01", true},
        {"a click on a day takes it", QDate(2026, 12, 18),
         [](frmCalendar& d) {
             QTest::mouseClick(d.mvw()->findChild<QTableView*>()->viewport(), Qt::LeftButton, {}, dayCell(d, 20));
         },
         QString(), "2026/12/20", true},
        {"Esc leaves the text alone", QDate(2026, 12, 18),
         [](frmCalendar& d) { QTest::keyClick(focusOf(d), Qt::Key_Escape); }, "97.03.15", "97.03.15", false},
        {"Esc after moving leaves the text alone", QDate(2026, 12, 18),
         [](frmCalendar& d) {
             // Moves the mark to the 17th first; the text must still be untouched, so moving alone
             // writes nothing.
             QTest::keyClick(focusOf(d), Qt::Key_Left);
             QTest::keyClick(focusOf(d), Qt::Key_Escape);
         },
         QString(), QString(), false},
        {"the close box leaves the text alone", QDate(2026, 12, 18), [](frmCalendar& d) { d.close(); }, "abc",
         "abc", false},
    };
    for (const Case& c : cases) {
        TestEnv env;
        // Set before the dialog is made, so that it finds the case's day from the start.
        env.clock().setNow(QDateTime(c.today, QTime(9, 0)));
        frmCalendar dlg(env.ctx());
        env.ui().expectDialog(QStringLiteral("frmCalendar"), [&](QDialog&) { c.drive(dlg); });
        QString text = c.before;
        EXPECT_EQ(dlg.PickDate(text), c.chosen) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
        EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("日期")) << c.name;
    }
}

TEST(DatePicker, ACancelDoesNotStickToTheNextPick)
{
    TestEnv env;
    frmCalendar dlg(env.ctx());
    // Both callbacks are queued before the first call and used up in order: the first pick is
    // cancelled, the second goes through, on the same dialog object.
    env.ui().expectDialog(QStringLiteral("frmCalendar"), [](QDialog& d) { QTest::keyClick(focusOf(d), Qt::Key_Escape); });
    env.ui().expectDialog(QStringLiteral("frmCalendar"), [](QDialog& d) {
        // Down moves by a week. No clock is set here and "keep" names no day, so the result of
        // 2026/12/25 means the calendar opened on the 18th, the day TestEnv starts with.
        QTest::keyClick(focusOf(d), Qt::Key_Down);
        QTest::keyClick(focusOf(d), Qt::Key_Return);
    });
    QString text = QStringLiteral("keep");
    EXPECT_FALSE(dlg.PickDate(text));
    EXPECT_EQ(text, QStringLiteral("keep"));
    // A mark left over here would make the next pick count as cancelled too.
    EXPECT_TRUE(dlg.cancelMark().isEmpty());
    EXPECT_TRUE(dlg.PickDate(text));
    EXPECT_EQ(text, QStringLiteral("2026/12/25"));
}

TEST(DatePicker, OpensOnTheClocksToday)
{
    TestEnv env;
    env.clock().setNow(QDateTime(QDate(2008, 3, 15), QTime(9, 0)));
    QDate shown;
    env.ui().expectDialog(QStringLiteral("frmCalendar"), [&](QDialog& d) {
        shown = static_cast<frmCalendar&>(d).mvw()->selectedDate();
        // Accepted without a key or a click, so the day marked at opening is the one written to
        // the text.
        d.accept();
    });
    QString text;
    EXPECT_TRUE(frmCalendar::PickDate(env.ctx(), nullptr, text));
    EXPECT_EQ(shown, QDate(2008, 3, 15));
    EXPECT_EQ(text, QStringLiteral("2008/03/15"));
}

} // namespace

namespace {

TEST(ListPicker, ALongListOpensWithAPageAndTypingOrEndReachAnyRow)
{
    TestEnv env;
    env.db().executeScript(QStringLiteral(R"(CREATE TABLE "長表" ("編號" TEXT PRIMARY KEY, "日" TEXT);)"));
    {
        // One transaction round all the inserts is much quicker than one for each. The inner block
        // ends it before the dialog reads the table.
        Transaction t(env.db());
        for (int i = 1; i <= 1500; ++i) {
            env.db().execute(QStringLiteral(R"(INSERT INTO "長表" VALUES (?, '2026/12/18'))"),
                             {QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))});
        }
        t.commit();
    }
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "編號", "日" FROM "長表")"));
    int opened = 0;
    QString typed;
    QString above;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        opened = dlg.rowCount();
        // Typed in lower case, though the numbers stored begin with a capital A.
        QTest::keyClicks(focusOf(d), QStringLiteral("a0001234"));
        typed = dlg.text(dlg.lstvMain()->currentIndex().row(), 0);
        // The row above must be the true neighbour, which shows that the list was read around the
        // found row and not just made to show it.
        above = dlg.text(dlg.lstvMain()->currentIndex().row() - 1, 0);
        QTest::keyClick(focusOf(d), Qt::Key_End);
        QTest::keyClick(focusOf(d), Qt::Key_Return);
    });
    ASSERT_EQ(dlg.showModal(), 1);
    // Fewer rows than the table has, so opening did not read it all.
    EXPECT_LT(opened, 1500);
    EXPECT_EQ(typed, QStringLiteral("A0001234"));
    EXPECT_EQ(above, QStringLiteral("A0001233"));
    EXPECT_EQ(dlg.SelectedValue(), QStringList{QStringLiteral("A0001500")});
}

// Dragged far enough, the list lets the chosen row go; it is still the one OK hands back.
TEST(ListPicker, TheChosenRowStaysChosenWhenTheListLetsItGo)
{
    TestEnv env;
    env.db().executeScript(QStringLiteral(R"(CREATE TABLE "長表" ("編號" TEXT PRIMARY KEY, "日" TEXT);)"));
    {
        Transaction t(env.db());
        for (int i = 1; i <= 600; ++i) {
            env.db().execute(QStringLiteral(R"(INSERT INTO "長表" VALUES (?, '2026/12/18'))"),
                             {QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))});
        }
        t.commit();
    }
    frmModSelect dlg(env.ctx());
    // Page size and kept rows go in before the command, so that the first read already uses them.
    dlg.model()->setPageSize(40);
    dlg.model()->setKeptRows(1);
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "編號", "日" FROM "長表")"));
    int held = 0;
    QString last;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        clickRow(dlg, 2);
        QScrollBar* bar = dlg.lstvMain()->verticalScrollBar();
        // Stops when the last row of the table is held and the bar stands at its maximum; the 100
        // only bounds the loop.
        for (int i = 0; i < 100 && !(dlg.model()->atEnd() && bar->value() == bar->maximum()); ++i) {
            // One step short first: setting the value the bar already has would signal nothing,
            // and no further page would be read.
            bar->setValue(bar->maximum() - 1);
            bar->setValue(bar->maximum());
            // Keeps the highest number of rows seen on the way, not just the number at the end.
            // The limit of 120 is three pages of 40.
            held = std::max(held, dlg.rowCount());
        }
        last = dlg.text(dlg.rowCount() - 1, 0);
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    ASSERT_EQ(dlg.showModal(), 1);
    EXPECT_EQ(last, QStringLiteral("A0000600"));
    EXPECT_LE(held, 120);
    // With at most 120 rows held and A0000600 the last, the list begins no earlier than A0000481,
    // so the value and the name of the third row have to come from what the dialog remembered.
    EXPECT_EQ(dlg.SelectedValue(), QStringList{QStringLiteral("A0000003")});
    EXPECT_EQ(dlg.SelectedName(), QStringList{QStringLiteral("2026/12/18")});
}

TEST(ListPicker, NumbersSortAsTheirText)
{
    TestEnv env;
    frmModSelect dlg(env.ctx());
    dlg.setSelectCommandText(QStringLiteral(R"(SELECT "車次", "車行方向" FROM "B_車次表")"));
    QStringList sorted;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog&) {
        clickHeading(dlg, 0);
        sorted = column(dlg, 0);
        dlg.reject();
    });
    dlg.showModal();
    // Compared character by character, 211 and 214 come before 5 and 6; by number they would come
    // last.
    EXPECT_EQ(sorted, (QStringList{"211", "214", "5", "6"}));
}

TEST(DatePicker, OpensOnTheDayTheCallersTextNames)
{
    TestEnv env;
    env.clock().setNow(QDateTime(QDate(2008, 3, 15), QTime(9, 0)));
    // A year of 97 counts from 1911, so 97.03.20 is in 2008. February 30 does not exist and abc is
    // no date, so both fall back to the clock's day.
    const std::vector<std::pair<QString, QDate>> cases = {
        {QStringLiteral("2026/12/25"), QDate(2026, 12, 25)},
        {QStringLiteral("20261225"), QDate(2026, 12, 25)},
        {QStringLiteral("97.03.20"), QDate(2008, 3, 20)},
        {QStringLiteral("2026/02/30"), QDate(2008, 3, 15)},
        {QStringLiteral("abc"), QDate(2008, 3, 15)},
    };
    for (const auto& [text, day] : cases) {
        QDate shown;
        env.ui().expectDialog(QStringLiteral("frmCalendar"), [&](QDialog& d) {
            shown = static_cast<frmCalendar&>(d).mvw()->selectedDate();
            // Return at once, so the day picked is the day shown.
            QTest::keyClick(focusOf(d), Qt::Key_Return);
        });
        QString picked = text;
        EXPECT_TRUE(frmCalendar::PickDate(env.ctx(), nullptr, picked)) << text.toStdString();
        EXPECT_EQ(shown, day) << text.toStdString();
        // Whatever form the text came in, it goes back as year, month and day with slashes.
        EXPECT_EQ(picked, day.toString(QStringLiteral("yyyy/MM/dd"))) << text.toStdString();
    }
}

} // namespace
