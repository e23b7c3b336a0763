/*
 * Opens the reference windows for stations, timetable, fares and seats on a test database and
 * checks what they show and store. Small helpers read most expected values from the same database,
 * so the tests follow its data. The first three windows only display, and an odd or failing source
 * is tried by changing a view before the window is built. The seat window is edited with simulated
 * keys and clicks: a typed value stays pending in its row and is written when the row is left or
 * the window refreshes or closes.
 */
#include "TestEnv.h"
#include "core/Twips.h"
#include "data/Database.h"
#include "reference/GridFill.h"
#include "reference/SeatTableModel.h"
#include "reference/frmBaseCode_SeatManage.h"
#include "reference/frmBaseCode_Station.h"
#include "reference/frmBaseCode_TicketPrice.h"
#include "reference/frmBaseCode_TrainTime.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList headings(QTableWidget* grid)
{
    QStringList list;
    for (int c = 0; c < grid->columnCount(); ++c) {
        list << grid->horizontalHeaderItem(c)->text();
    }
    return list;
}

QString cell(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    // The marker keeps a cell without an item apart from a cell whose text is empty.
    return item ? item->text() : QStringLiteral("<none>");
}

QString stationName(TestEnv& env, const QString& code)
{
    return env.db()
        .scalar(QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"), {code})
        .toString();
}

QStringList stationCodes(TestEnv& env)
{
    QStringList codes;
    // Sorted by code, the order in which the timetable and fare windows lay out their stations;
    // tests turn a position in this list into a row or column number.
    Query q(env.db(), QStringLiteral(R"(SELECT "車站代碼" FROM "B_車站代碼表" ORDER BY "車站代碼")"));
    while (q.next()) {
        codes << q.value(0).toString();
    }
    return codes;
}

TEST(frmBaseCode_Station, ShowsEveryRowAndColumnOfTheStationTable)
{
    TestEnv env;
    frmBaseCode_Station w(env.ctx());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("車站代碼表"));
    EXPECT_EQ(w.size(), QSize(twips(10404), twips(8292)));
    EXPECT_EQ(headings(w.flxMain), env.db().columnNames(QStringLiteral("B_車站代碼表")));
    EXPECT_EQ(w.flxMain->rowCount(),
              env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_車站代碼表")")).toInt());
    // Without this flag the test would pass even if B002 were missing from the grid.
    bool found = false;
    for (int r = 0; r < w.flxMain->rowCount(); ++r) {
        if (cell(w.flxMain, r, 0) == QStringLiteral("B002")) {
            found = true;
            EXPECT_EQ(cell(w.flxMain, r, 1), stationName(env, QStringLiteral("B002")));
        }
    }
    EXPECT_TRUE(found);
}

TEST(frmBaseCode_TrainTime, HeadsStationColumnsByNameAndOrdersTrainsByDirection)
{
    TestEnv env;
    frmBaseCode_TrainTime w(env.ctx());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("列車時刻表"));
    QStringList expected{QStringLiteral("車次")};
    for (const QString& code : stationCodes(env)) {
        expected << stationName(env, code);
    }
    EXPECT_EQ(headings(w.flxMain), expected);

    ASSERT_EQ(w.flxMain->rowCount(), 4);
    // By direction, and by train number within one.
    std::pair<int, int> last{0, 0};
    for (int r = 0; r < w.flxMain->rowCount(); ++r) {
        const int train = cell(w.flxMain, r, 0).toInt();
        const int direction =
            env.db()
                .scalar(QStringLiteral(R"(SELECT "車行方向" FROM "B_車次表" WHERE "車次" = ?)"), {train})
                .toInt();
        // Pairs compare by direction first and train number second, so (1, 9) comes before (2, 5).
        // The strict comparison also rejects a train listed twice.
        const std::pair<int, int> key{direction, train};
        EXPECT_LT(last, key) << "row " << r;
        last = key;
    }
    // Train 5 at A002, as the timetable stores it.
    const int a002 = int(stationCodes(env).indexOf(QStringLiteral("A002"))) + 1;
    // The column number above is the list position plus one because column 0 holds the train
    // number.
    for (int r = 0; r < w.flxMain->rowCount(); ++r) {
        if (cell(w.flxMain, r, 0) == QStringLiteral("5")) {
            EXPECT_EQ(
                cell(w.flxMain, r, a002),
                env.db()
                    .scalar(QStringLiteral(
                        R"(SELECT "時刻" FROM "B_列車時刻表" WHERE "車次" = 5 AND "車站代碼" = 'A002')"))
                    .toString());
        }
    }
}

TEST(frmBaseCode_TrainTime, AHeadingThatIsNoStationCodeShowsEmpty)
{
    TestEnv env;
    // The view is replaced before the window is built, since the window has its headings as soon
    // as it is constructed.
    env.db().execute(QStringLiteral(R"(DROP VIEW "V_列車時刻交叉檢視表")"));
    // Z999 carries the times of A002 but names no station, and 備註 is no code either. Both headings
    // must come out empty, while 車次 is kept and A003 after them still gets its own name.
    env.db().execute(QStringLiteral(R"(CREATE VIEW "V_列車時刻交叉檢視表" AS
        SELECT "車次", MAX(CASE WHEN "車站代碼" = 'A001' THEN "時刻" END) AS "A001",
               '' AS "備註", MAX(CASE WHEN "車站代碼" = 'A002' THEN "時刻" END) AS "Z999",
               MAX(CASE WHEN "車站代碼" = 'A003' THEN "時刻" END) AS "A003"
        FROM "B_列車時刻表" GROUP BY "車次")"));
    frmBaseCode_TrainTime w(env.ctx());
    EXPECT_EQ(headings(w.flxMain),
              (QStringList{QStringLiteral("車次"), stationName(env, QStringLiteral("A001")), QString(),
                           QString(), stationName(env, QStringLiteral("A003"))}));
}

// The fare view of a class as the window should show it: names across and down, the fare in each cell.
void expectFares(TestEnv& env, QTableWidget* grid, const char* fareColumn)
{
    // A failed ASSERT in this helper ends only the helper; the calling test goes on.
    const QStringList codes = stationCodes(env);
    QStringList expected{QStringLiteral("起站代碼")};
    for (const QString& code : codes) {
        expected << stationName(env, code);
    }
    ASSERT_EQ(headings(grid), expected);
    for (int c = 1; c < grid->columnCount(); ++c) {
        EXPECT_EQ(grid->columnWidth(c), twips(780));
    }
    // One row fewer than there are stations: the last station by code is no origin, so row r
    // belongs to codes.at(r) for the others.
    ASSERT_EQ(grid->rowCount(), codes.size() - 1);
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QString origin = codes.at(r);
        ASSERT_EQ(cell(grid, r, 0), stationName(env, origin)) << "row " << r;
        EXPECT_FALSE(grid->item(r, 0)->flags() & Qt::ItemIsSelectable);
        for (int c = 1; c < grid->columnCount(); ++c) {
            // The column name goes in as a quoted identifier because only values can be bound.
            // Column 0 is the origin, so column c is the destination codes.at(c - 1): row 0,
            // column 2 is the fare from the first station to the second.
            const QVariant fare = env.db().scalar(
                QStringLiteral(R"(SELECT %1 FROM "B_車票售價表" WHERE "起站代碼" = ? AND "迄站代碼" = ?)")
                    .arg(quoteIdentifier(QString::fromUtf8(fareColumn))),
                {origin, codes.at(c - 1)});
            EXPECT_EQ(cell(grid, r, c), fare.isValid() ? fare.toString() : QString())
                << origin.toStdString() << "→" << codes.at(c - 1).toStdString();
        }
    }
}

TEST(frmBaseCode_TicketPrice, SwitchesBetweenTheTwoClassesAndReopensOnTheFirst)
{
    TestEnv env;
    auto w = std::make_unique<frmBaseCode_TicketPrice>(env.ctx());
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("票價表"));
    EXPECT_EQ(w->size(), QSize(twips(12648), twips(7188)));
    EXPECT_TRUE(w->ssoCarriageClassA->isChecked());
    EXPECT_FALSE(w->sscQuery->isVisible());
    expectFares(env, w->flxMain, "翠嶺號票價");

    // The origins stay in view while the destinations scroll sideways beneath them.
    QTableView* fixed = reference::FixedColumnView(w->flxMain);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_FALSE(fixed->isColumnHidden(0));
    // The fixed view is a second table that shows the origin column alone, so the other columns
    // must be hidden in it and its width must equal that column's.
    for (int c = 1; c < w->flxMain->columnCount(); ++c) {
        EXPECT_TRUE(fixed->isColumnHidden(c));
    }
    EXPECT_EQ(fixed->width(), w->flxMain->columnWidth(0));
    const QPoint where = fixed->pos();
    // With nothing to scroll, the position check below would pass without testing anything.
    ASSERT_GT(w->flxMain->horizontalScrollBar()->maximum(), 0);
    w->flxMain->horizontalScrollBar()->setValue(w->flxMain->horizontalScrollBar()->maximum());
    EXPECT_EQ(fixed->pos(), where);
    // The rows of both views must move together, or an origin would stand beside another station's
    // fares.
    w->flxMain->verticalScrollBar()->setValue(w->flxMain->verticalScrollBar()->maximum());
    EXPECT_EQ(fixed->verticalScrollBar()->value(), w->flxMain->verticalScrollBar()->value());

    QTest::mouseClick(w->ssoCarriageClassB, Qt::LeftButton);
    EXPECT_TRUE(w->ssoCarriageClassB->isChecked());
    expectFares(env, w->flxMain, "青溪號票價");

    QTest::mouseClick(w->ssoCarriageClassA, Qt::LeftButton);
    expectFares(env, w->flxMain, "翠嶺號票價");

    // The window is left on the second class, so a new one opening on the first shows that the
    // choice is not carried over.
    QTest::mouseClick(w->ssoCarriageClassB, Qt::LeftButton);
    QTest::mouseClick(w->sscExit, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    w = std::make_unique<frmBaseCode_TicketPrice>(env.ctx());
    EXPECT_TRUE(w->ssoCarriageClassA->isChecked());
    expectFares(env, w->flxMain, "翠嶺號票價");
}

TEST(frmBaseCode_TicketPrice, AFailingSourceIsReportedAndLeavesTheGridEmpty)
{
    TestEnv env;
    // The first class does not read this view, so the window still opens without an error and the
    // report is expected only on the click.
    env.db().execute(QStringLiteral(R"(DROP VIEW "V_票價交叉檢視表2")"));
    frmBaseCode_TicketPrice w(env.ctx());
    env.ui().expectErrorReport(3);
    QTest::mouseClick(w.ssoCarriageClassB, Qt::LeftButton);
    EXPECT_EQ(env.ui().pending(), 0u);
    // The first class's fares filled the grid before the click; if they stayed, they would stand
    // under the second class's button.
    EXPECT_EQ(w.flxMain->rowCount(), 0);
    EXPECT_EQ(w.flxMain->columnCount(), 0);
}

// Runs what the grid queued: the editor's commit on Enter, then the refusal it may raise.
void settle()
{
    // Handling one queued event can post another, so a single pass might return before the last
    // one has run.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// Types into a cell of the seat grid as a clerk does: go to the cell, type, Enter.
void typeInto(frmBaseCode_SeatManage& w, int row, int column, const QString& text)
{
    QTableView* grid = w.dgMain;
    grid->setFocus();
    // Moving to another row leaves the one that was current, which writes its pending edit; edits
    // within one row stay pending together.
    grid->setCurrentIndex(grid->model()->index(row, column));
    QTest::keyClick(grid, Qt::Key_F2);
    // F2 opened an editor, which the view returns as the widget of the current index. If there is
    // none, the ASSERT ends only this helper, not the calling test.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    // Selecting the old text first makes the typed text replace it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
}

int gridRowOf(QTableView* grid, int carriage, int seat)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (grid->model()->index(r, 0).data().toInt() == carriage &&
            grid->model()->index(r, 1).data().toInt() == seat) {
            return r;
        }
    }
    // A row number may not hold once the grid is reloaded, so a test looks the seat up again after
    // a refresh.
    return -1;
}

QString stored(TestEnv& env, const char* column, int carriage, int seat)
{
    // Reads the table and not the grid, so a test can tell a pending edit from a written one.
    return env.db()
        .scalar(QStringLiteral(R"(SELECT %1 FROM "B_列車座位表" WHERE "車廂編號" = ? AND "座位編號" = ?)")
                    .arg(quoteIdentifier(QString::fromUtf8(column))),
                {carriage, seat})
        .toString();
}

TEST(frmBaseCode_SeatManage, AnEditIsStoredWhenTheRowIsLeftAndShownAfterRefresh)
{
    TestEnv env;
    frmBaseCode_SeatManage w(env.ctx());
    w.show();
    QStringList heads;
    for (int c = 0; c < w.dgMain->model()->columnCount(); ++c) {
        heads << w.dgMain->model()->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(heads,
              (QStringList{QStringLiteral("車廂編號"), QStringLiteral("座位編號"), QStringLiteral("車站代碼"),
                           QStringLiteral("欄"), QStringLiteral("列"), QStringLiteral("可劃位")}));
    EXPECT_EQ(w.dgMain->model()->rowCount(),
              env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_列車座位表")")).toInt());

    const int row = gridRowOf(w.dgMain, 2, 7);
    typeInto(w, row, SeatTableModel::SeatRow, QStringLiteral("12"));
    EXPECT_EQ(stored(env, "列", 2, 7), QStringLiteral("2")) << "written before the row was left";
    QTest::keyClick(w.dgMain, Qt::Key_Down);
    EXPECT_EQ(stored(env, "列", 2, 7), QStringLiteral("12"));

    // A change made behind the window's back: only a reload can show the 4, and the 12 beside it
    // must then have come from the table too.
    env.db().execute(
        QStringLiteral(R"(UPDATE "B_列車座位表" SET "欄" = 4 WHERE "車廂編號" = 2 AND "座位編號" = 7)"));
    QTest::mouseClick(w.sscRefresh, Qt::LeftButton);
    const int again = gridRowOf(w.dgMain, 2, 7);
    EXPECT_EQ(w.dgMain->model()->index(again, SeatTableModel::SeatRow).data().toString(),
              QStringLiteral("12"));
    EXPECT_EQ(w.dgMain->model()->index(again, SeatTableModel::SeatColumn).data().toString(),
              QStringLiteral("4"));
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST(frmBaseCode_SeatManage, ARefusedEditTellsWhyAndLeavesTheRowUnchanged)
{
    TestEnv env;
    frmBaseCode_SeatManage w(env.ctx());
    w.show();
    const int row = gridRowOf(w.dgMain, 3, 10);
    // Queued before typing, because the message comes up while typeInto is still processing
    // events.
    env.ui().expectMessage(MsgResult::Ok);
    typeInto(w, row, SeatTableModel::SeatNo, QStringLiteral("x1"));
    QTest::keyClick(w.dgMain, Qt::Key_Down);
    settle();
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_TRUE(env.ui().messageTexts().at(0).contains(QStringLiteral("必須是整數")));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("劃位管制表"));
    EXPECT_EQ(w.dgMain->model()->index(row, SeatTableModel::SeatNo).data().toString(), QStringLiteral("10"));
    EXPECT_EQ(stored(env, "座位編號", 3, 10), QStringLiteral("10"));

    // A seat number already in the carriage is refused when the row is left; the row comes back whole.
    env.ui().expectMessage(MsgResult::Ok);
    typeInto(w, row, SeatTableModel::SeatColumn, QStringLiteral("3"));
    // Staying in the same row keeps the column edit pending, so the refusal has two changed fields
    // to undo.
    w.dgMain->setCurrentIndex(w.dgMain->model()->index(row, SeatTableModel::SeatNo));
    typeInto(w, row, SeatTableModel::SeatNo, QStringLiteral("11"));
    QTest::keyClick(w.dgMain, Qt::Key_Down);
    settle();
    ASSERT_EQ(env.ui().messageTexts().size(), 2);
    EXPECT_TRUE(env.ui().messageTexts().at(1).contains(QStringLiteral("已在劃位管制表中")));
    EXPECT_EQ(w.dgMain->model()->index(row, SeatTableModel::SeatNo).data().toString(), QStringLiteral("10"));
    EXPECT_EQ(w.dgMain->model()->index(row, SeatTableModel::SeatColumn).data().toString(),
              stored(env, "欄", 3, 10));
    // A count of 1 means that the existing seat 11 is still there and no second one was added.
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(
                      R"(SELECT COUNT(*) FROM "B_列車座位表" WHERE "車廂編號" = 3 AND "座位編號" = 11)"))
                  .toInt(),
              1);
}

TEST(frmBaseCode_SeatManage, ClosingWritesTheRowBeingEdited)
{
    TestEnv env;
    auto* w = new frmBaseCode_SeatManage(env.ctx());
    // The window deletes itself on close, so the pointer must not be used after the click on exit.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    // The row is still current when exit is clicked, so closing has to write it. The code is typed
    // in small letters and stored in capitals.
    typeInto(*w, gridRowOf(w->dgMain, 4, 1), SeatTableModel::StationID, QStringLiteral("a005"));
    QTest::mouseClick(w->sscExit, Qt::LeftButton);
    EXPECT_EQ(stored(env, "車站代碼", 4, 1), QStringLiteral("A005"));
}

// Clicks the check box of a cell as the mouse does: press and release on its indicator.
void clickCheckBox(QTableView* grid, int row, int column)
{
    const QModelIndex index = grid->model()->index(row, column);
    // The click goes to a position in the viewport, so the cell has to be scrolled into view
    // first.
    grid->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.rect = grid->visualRect(index);
    // The style decides where the check box sits within the cell, so it is asked rather than
    // guessed at. The option must announce a check indicator, or the style reserves no room for
    // one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    settle();
}

// A text cell and a check box changed on two rows: both rows are written, whichever came first and
// whether the window closes or refreshes.
TEST(frmBaseCode_SeatManage, EveryChangedRowIsWrittenWhateverKindOfCellChanged)
{
    struct Case
    {
        const char* name;
        bool checkFirst;
        bool close; // else refresh
    };
    for (const Case& c : {Case{"column, then a check box, then exit", false, true},
                          Case{"check box, then a column, then refresh", true, false}}) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        auto* w = new frmBaseCode_SeatManage(env.ctx());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        // The check box is clicked by position, so the window must be on screen and laid out
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // In both cases the second edit is made one row below the first: 1 then 2, or 15 then 16.
        // The first row is left that way, while the second is still current when the window closes
        // or refreshes.
        const int textRow = c.checkFirst ? 16 : 1;
        const int checkRow = c.checkFirst ? 15 : 2;
        // Carriage and seat are read before the edits, because the grid is gone after a close and
        // may have other row numbers after a refresh.
        const auto key = [&](int row, int column) {
            const QModelIndex i = w->dgMain->model()->index(row, column);
            return std::pair{i.siblingAtColumn(0).data().toInt(), i.siblingAtColumn(1).data().toInt()};
        };
        const auto [textCar, textSeat] = key(textRow, SeatTableModel::SeatColumn);
        const auto [checkCar, checkSeat] = key(checkRow, SeatTableModel::Assignable);
        // Compared as zero or nonzero, so the test does not depend on which number stands for yes.
        const bool wasAssignable = stored(env, "可劃位", checkCar, checkSeat).toInt() != 0;
        if (c.checkFirst) {
            clickCheckBox(w->dgMain, checkRow, SeatTableModel::Assignable);
            typeInto(*w, textRow, SeatTableModel::SeatColumn, QStringLiteral("1"));
        } else {
            typeInto(*w, textRow, SeatTableModel::SeatColumn, QStringLiteral("1"));
            clickCheckBox(w->dgMain, checkRow, SeatTableModel::Assignable);
        }
        QTest::mouseClick(c.close ? w->sscExit : w->sscRefresh, Qt::LeftButton);
        settle();
        EXPECT_EQ(stored(env, "欄", textCar, textSeat), QStringLiteral("1"));
        EXPECT_EQ(stored(env, "可劃位", checkCar, checkSeat).toInt() != 0, !wasAssignable);
        EXPECT_TRUE(env.ui().prompts().empty());
        // Closing disposes of the window by itself. After a refresh it is still open and must be
        // deleted here, before the env it was built on goes out of scope.
        if (!c.close) {
            delete w;
        }
    }
}

} // namespace
