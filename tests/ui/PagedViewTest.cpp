#include "ui/PagedView.h"
#include "data/PagedModel.h"
#include "data/PagedQuery.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A long list in a table view whose model keeps three pages of 40 rows.
class PagedViewTest : public ::testing::Test
{
  protected:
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

    static QString name(int i) { return QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')); }
    QScrollBar* bar() { return view.verticalScrollBar(); }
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
        for (int step = 0; step < 200; ++step) {
            const int target = end ? bar()->maximum() : bar()->minimum();
            if (bar()->value() == target && (end ? model.atEnd() : model.atStart())) {
                return;
            }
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
            ASSERT_EQ(name(before.mid(1).toInt() + (end ? 1 : -1)), top()) << "the rows on screen jumped";
        }
        FAIL() << "the scroll bar never reached the list's " << (end ? "end" : "start");
    }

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
    ASSERT_EQ(model.rowOfKey({5}), -1);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(current(), name(6)) << "the cursor goes on from the row the clerk left it on";
    EXPECT_TRUE(onScreen(view.currentIndex()));
    EXPECT_LE(model.rowCount(), 3 * Page);
}

} // namespace
