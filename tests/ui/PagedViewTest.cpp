/*
 * Drives a scrolling item view, joined to a model that holds only part of a long list, with real
 * key, mouse and scroll bar events. The fixture builds an in-memory source, then the model, then
 * the view, and puts a PagedView between the last two. The tests then check that the rows on
 * screen and the chosen row survive while pages are read and let go, with no more than three pages
 * held. The last test wraps the source in a counter, so that a jump to either end can be judged by
 * the rows it cost.
 */
#include "ui/PagedView.h"
#include "data/PagedModel.h"
#include "data/PagedQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A list source that counts the rows it hands out.
class CountingSource : public paged::PageSource
{
  public:
    explicit CountingSource(paged::PageSource& inner) : mInner(inner) {}
    // Passes the request on unchanged and counts the page that came back, so a row read twice
    // counts twice.
    paged::RowPage read(paged::Direction direction, const QVariantList& from, int skip, int limit) override
    {
        paged::RowPage page = mInner.read(direction, from, skip, limit);
        rowsRead += int(page.rows.size());
        return page;
    }
    // Grows until a test sets it back to 0, which is done just before each drag so that the reads
    // of opening the view do not count.
    int rowsRead = 0;

  private:
    // Held by reference, so the wrapped source must outlive this object.
    paged::PageSource& mInner;
};

// The scroll bar's handle pressed with the mouse, moved in steps past one end of the bar, held there
// (each event delivered with whatever it queued) and let go.
void dragHandle(QScrollBar* bar, bool down)
{
    // The style works out where the handle lies from the range, position and page step, so all of
    // them are copied from the bar before it is asked.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    QPoint at =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).center();
    // Takes at by reference, so each event carries the position as last moved. A move names no
    // button of its own; the one held down goes in buttons.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
        QCoreApplication::processEvents();
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // A fatal assertion leaves only this helper: the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(bar->isSliderDown()) << "the handle was not hit";
    // Sixty steps of 10 pixels make 600, twice the height of the 300 pixel views, so the pointer
    // ends past the bar wherever the handle began.
    for (int i = 0; i < 60; ++i) {
        at.ry() += down ? 10 : -10;
        send(QEvent::MouseMove, Qt::LeftButton);
    }
    // One pixel up and down again keeps move events coming while the handle is held, with no net
    // movement.
    for (int i = 0; i < 30; ++i) {
        at.ry() += (i % 2) ? 1 : -1;
        send(QEvent::MouseMove, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// A long list in a table view whose model keeps three pages of 40 rows.
class PagedViewTest : public ::testing::Test
{
  protected:
    // 1000 rows are 25 pages of 40, so a walk or drag through them has to let pages go many times.
    static constexpr int Rows = 1000;
    static constexpr int Page = 40;

    void SetUp() override
    {
        QList<QStringList> rows;
        for (int i = 0; i < Rows; ++i) {
            rows << QStringList{name(i), QStringLiteral("名稱%1").arg(i)};
        }
        source = std::make_unique<paged::ListPageSource>(QStringList{"編號", "名稱"}, rows);
        model.setSource(source.get());
        // Page size and kept rows are set before reload(), so that the first read already goes by
        // them.
        model.setPageSize(Page);
        model.setKeptRows(1);
        model.reload();
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.verticalHeader()->hide();
        new PagedView(&view, &model);
        view.resize(300, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Padded to four digits, so that text order is row order: name(7) is R0007. dragTo() gets the
    // number back by cutting off the R.
    static QString name(int i) { return QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')); }
    QScrollBar* bar() { return view.verticalScrollBar(); }
    // Asks for the row's text and not its number, since the same row gets another number when rows
    // before it are added or let go.
    QString top() { return model.cell(view.indexAt(QPoint(2, 2)).row(), 0); }
    QString current() { return model.cell(view.currentIndex().row(), 0); }
    bool onScreen(const QModelIndex& index)
    {
        return index.isValid() && view.viewport()->rect().intersects(view.visualRect(index));
    }
    // Drags the scroll bar to its end (or start) until the list's end (start) is reached; the row at
    // the top of the view stays the same each time the model reads a page and lets rows go.
    void dragTo(bool end)
    {
        // The cap only keeps a bar that never arrives from looping for ever; the 25 pages need far
        // fewer steps.
        for (int step = 0; step < 200; ++step) {
            const int target = end ? bar()->maximum() : bar()->minimum();
            // Both must hold: a bar at its maximum has reached the last row held, which need not
            // be the last of the list.
            if (bar()->value() == target && (end ? model.atEnd() : model.atStart())) {
                return;
            }
            // Stands one step off first, because a scroll bar set to the value it already has
            // signals nothing.
            bar()->setValue(end ? target - 1 : target + 1);
            const QString before = top();
            const QVariantList held = model.keyAt(0);
            bar()->setValue(target);
            QCoreApplication::processEvents();
            ASSERT_LE(model.rowCount(), 3 * Page);
            if (model.keyAt(0) == held) {
                // Nothing was read: at its end the view lines its last row up with its bottom.
                continue;
            }
            // One step of the bar moves the top by one row: with R0120 on top before a step down,
            // R0121 must follow, whatever its new row number is.
            ASSERT_EQ(name(before.mid(1).toInt() + (end ? 1 : -1)), top()) << "the rows on screen jumped";
        }
        FAIL() << "the scroll bar never reached the list's " << (end ? "end" : "start");
    }

    // Members are destroyed in reverse order, so the view goes before its model and the model
    // before its source.
    std::unique_ptr<paged::ListPageSource> source;
    PagedModel model;
    QTableView view;
};

TEST_F(PagedViewTest, TheCursorWalksEveryRowOnceEachWayWithFewRowsHeld)
{
    view.setFocus();
    view.setCurrentIndex(model.index(0, 0));
    QStringList walked{current()};
    for (int i = 1; i < Rows; ++i) {
        QTest::keyClick(&view, Qt::Key_Down);
        walked << current();
        ASSERT_TRUE(onScreen(view.currentIndex())) << i;
        ASSERT_LE(model.rowCount(), 3 * Page) << i;
    }
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(current(), name(Rows - 1)) << "the list ends there";
    QStringList back{current()};
    for (int i = 1; i < Rows; ++i) {
        QTest::keyClick(&view, Qt::Key_Up);
        // Put in front because the walk runs from last to first; the result then compares with the
        // same ascending list.
        back.prepend(current());
        ASSERT_TRUE(onScreen(view.currentIndex())) << i;
        ASSERT_LE(model.rowCount(), 3 * Page) << i;
    }
    QStringList all;
    for (int i = 0; i < Rows; ++i) {
        all << name(i);
    }
    EXPECT_EQ(walked, all);
    EXPECT_EQ(back, all);
}

TEST_F(PagedViewTest, DraggingToTheEndAndBackKeepsTheRowsOnScreenAndTheChoice)
{
    const QRect third = view.visualRect(model.index(3, 1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_EQ(current(), name(3));

    dragTo(true);
    EXPECT_EQ(model.cell(model.rowCount() - 1, 0), name(Rows - 1));
    // The key {3} stands for the row named R0003, and -1 says that the model no longer holds it.
    EXPECT_EQ(model.rowOfKey({3}), -1) << "the chosen row was let go";
    EXPECT_FALSE(view.currentIndex().isValid()) << "no other row became the current one";
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());

    dragTo(false);
    EXPECT_EQ(model.cell(0, 0), name(0));
    EXPECT_EQ(current(), name(3)) << "the chosen row is chosen again when it is read again";
    EXPECT_TRUE(view.selectionModel()->isRowSelected(view.currentIndex().row(), {}));
}

TEST_F(PagedViewTest, AKeyBringsADroppedCursorBack)
{
    view.setFocus();
    view.setCurrentIndex(model.index(5, 0));
    dragTo(true);
    // Without this the key press below would only test an ordinary step between held rows.
    ASSERT_EQ(model.rowOfKey({5}), -1);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(current(), name(6)) << "the cursor goes on from the row the clerk left it on";
    EXPECT_TRUE(onScreen(view.currentIndex()));
    EXPECT_LE(model.rowCount(), 3 * Page);
}

// The handle dragged to the bar's end shows the list's end, reading the page shown and not every page
// between (a list view and a table alike); dragged back to the top, the list's start.
TEST(PagedViewDrag, TheHandleAtTheBarsEndShowsTheListsEndReadingOnlyThatPage)
{
    constexpr int rows = 20000;
    constexpr int page = 50;
    QList<QStringList> all;
    for (int i = 0; i < rows; ++i) {
        all << QStringList{QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("名稱")};
    }
    paged::ListPageSource list(QStringList{"編號", "名稱"}, all);
    for (const bool table : {true, false}) {
        CountingSource source(list);
        PagedModel model;
        model.setSource(&source);
        model.setPageSize(page);
        model.reload();
        // Declared after the model and the source, so it is destroyed before them at the end of
        // each pass.
        std::unique_ptr<QAbstractItemView> view;
        if (table) {
            view = std::make_unique<QTableView>();
        } else {
            view = std::make_unique<QTreeView>();
        }
        view->setModel(&model);
        new PagedView(view.get(), &model);
        view->resize(300, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->setCurrentIndex(model.index(2, 0));

        source.rowsRead = 0;
        dragHandle(view->verticalScrollBar(), true);
        const char* kind = table ? "table" : "list";
        EXPECT_EQ(model.cell(model.rowCount() - 1, 0), QStringLiteral("R19999")) << kind;
        EXPECT_TRUE(
            view->viewport()->rect().intersects(view->visualRect(model.index(model.rowCount() - 1, 0))))
            << kind << ": the last row is in view";
        // Room for four reads, 200 rows of 20000: enough for a jump, far too few for a walk
        // through the 400 pages.
        EXPECT_LE(source.rowsRead, 4 * page) << kind << ": the rows between were read";

        source.rowsRead = 0;
        dragHandle(view->verticalScrollBar(), false);
        EXPECT_EQ(model.cell(0, 0), QStringLiteral("R00000")) << kind;
        EXPECT_LE(source.rowsRead, 4 * page) << kind;
        EXPECT_EQ(model.cell(view->currentIndex().row(), 0), QStringLiteral("R00002"))
            << kind << ": the chosen row is chosen again";

        // Wheel and keys still go on page by page from where the view is.
        view->setFocus();
        // In a table a plain End or Home moves along the row, so Ctrl is needed to reach the last
        // or first row; a tree view goes there without it.
        QTest::keyClick(view.get(), Qt::Key_End, table ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(model.cell(view->currentIndex().row(), 0), QStringLiteral("R19999")) << kind;
        QTest::keyClick(view.get(), Qt::Key_Home, table ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(model.cell(view->currentIndex().row(), 0), QStringLiteral("R00000")) << kind;
    }
}

} // namespace
