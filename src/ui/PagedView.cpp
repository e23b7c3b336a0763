#include "ui/PagedView.h"

#include "data/PagedModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

PagedView::PagedView(QAbstractItemView* view, PagedModel* model) : QObject(view), mView(view), mModel(model)
{
    // The scroll bar counts rows, so rows put in or taken out above move it by as many.
    mView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QScrollBar* bar = mView->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &PagedView::scrolled);
    // Left to the view, a handle held at the bar's end reads page after page for as long as the last
    // row is in view, the whole history within one drag.
    connect(bar, &QScrollBar::sliderPressed, this, [this] { mModel->setFetchHeld(true); });
    connect(bar, &QScrollBar::sliderReleased, this, &PagedView::released);
    connect(mModel, &PagedModel::rowsAboutToBeDropped, this, &PagedView::rowsAboutToGo);
    connect(mModel, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsGone(first, last); });
    connect(mModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsCame(first, last); });
    connect(mModel, &QAbstractItemModel::modelReset, this, &PagedView::forget);
    mView->installEventFilter(this);
}

void PagedView::scrolled(int value)
{
    if (mShifting || mJumping) {
        return;
    }
    QScrollBar* bar = mView->verticalScrollBar();
    if (bar->isSliderDown()) {
        if (value == bar->maximum() && !mModel->atEnd()) {
            showEnd(true);
        } else if (value == bar->minimum() && !mModel->atStart()) {
            showEnd(false);
        }
        return;
    }
    if (value == bar->minimum()) {
        mModel->fetchBefore();
    }
}

void PagedView::released()
{
    mModel->setFetchHeld(false);
    // Let go at the bar's end of a list read whole there: nothing further to read.
    QScrollBar* bar = mView->verticalScrollBar();
    if (bar->value() == bar->maximum() && mModel->canFetchMore({})) {
        mModel->fetchMore({});
    }
}

void PagedView::keepCurrent()
{
    const QModelIndex current = mView->currentIndex();
    if (mKeptRow || !current.isValid()) {
        return;
    }
    mKeptKey = mModel->keyAt(current.row());
    mKeptColumn = current.column();
    mKeptRow = mModel->rowAt(current.row());
    mKeptSelected = mView->selectionModel()->isRowSelected(current.row(), {});
}

void PagedView::showEnd(bool end)
{
    // The clerk's row stays the chosen one while the view shows the other end of the list.
    keepCurrent();
    const QVariantList key = mKeptKey;
    const int column = mKeptColumn;
    const std::optional<QStringList> row = mKeptRow;
    const bool selected = mKeptSelected;
    mJumping = true;
    const bool read = end ? mModel->returnToEnd() : mModel->returnToStart();
    if (read) {
        // The reset forgot the row; it is kept again, or chosen when the new rows hold it.
        mKeptKey = key;
        mKeptColumn = column;
        mKeptRow = row;
        mKeptSelected = selected;
        const int again = mKeptRow ? mModel->rowOfKey(mKeptKey) : -1;
        if (again >= 0) {
            choose(again, mKeptColumn, mKeptSelected);
            forget();
        }
        mView->doItemsLayout();
        QScrollBar* bar = mView->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : bar->minimum());
    }
    mJumping = false;
}

void PagedView::goToEnd()
{
    const int column = std::max(0, mView->currentIndex().column());
    forget();
    if (!mModel->atEnd() && !mModel->returnToEnd()) {
        return;
    }
    const int last = mModel->rowCount() - 1;
    if (last < 0) {
        return;
    }
    mView->setCurrentIndex(mModel->index(last, column));
    mView->scrollToBottom();
}

void PagedView::goToStart()
{
    const int column = std::max(0, mView->currentIndex().column());
    forget();
    if (!mModel->atStart() && !mModel->returnToStart()) {
        return;
    }
    if (mModel->rowCount() == 0) {
        return;
    }
    mView->setCurrentIndex(mModel->index(0, column));
    mView->scrollToTop();
}

void PagedView::shift(int rows)
{
    // The view lays the new rows out first, so the scroll bar's range already holds them.
    mView->doItemsLayout();
    QScrollBar* bar = mView->verticalScrollBar();
    mShifting = true;
    bar->setValue(bar->value() + rows);
    mShifting = false;
}

void PagedView::rowsAboutToGo(int first, int last)
{
    const QModelIndex current = mView->currentIndex();
    if (!current.isValid() || current.row() < first || current.row() > last) {
        return;
    }
    mKeptKey = mModel->keyAt(current.row());
    mKeptColumn = current.column();
    mKeptRow = mModel->rowAt(current.row());
    mKeptSelected = mView->selectionModel()->isRowSelected(current.row(), {});
    // Left to itself the view would move its cursor to the row next to the gap, which the clerk never
    // chose, and scroll there.
    mView->selectionModel()->clearCurrentIndex();
    mView->selectionModel()->clearSelection();
}

void PagedView::rowsGone(int first, int last)
{
    if (first == 0 && mModel->rowCount() > 0) {
        shift(-(last - first + 1));
    }
}

void PagedView::rowsCame(int first, int last)
{
    const int n = last - first + 1;
    if (first == 0 && mModel->rowCount() > n) {
        shift(n);
    }
    if (!mKeptRow) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        if (mModel->keyAt(row) == mKeptKey) {
            choose(row, mKeptColumn, mKeptSelected);
            forget();
            return;
        }
    }
}

void PagedView::choose(int row, int column, bool select)
{
    // Chosen again in place: the view does not scroll to it.
    const bool autoScroll = mView->hasAutoScroll();
    mView->setAutoScroll(false);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    if (select) {
        flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    mView->selectionModel()->setCurrentIndex(mModel->index(row, column), flags);
    mView->setAutoScroll(autoScroll);
}

void PagedView::forget()
{
    mKeptKey.clear();
    mKeptRow.reset();
    mKeptSelected = false;
}

void PagedView::bringBack()
{
    const QVariantList key = mKeptKey;
    const int column = mKeptColumn;
    const bool select = mKeptSelected;
    // The model starts again at the row: that forgets it here.
    const int row = mModel->returnTo(key);
    if (row < 0) {
        return;
    }
    choose(row, column, select);
    mView->scrollTo(mModel->index(row, column));
}

bool PagedView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mView || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    // In a table Home and End move along the row; with Ctrl, as in a list, to the first and last row.
    const bool rows = !qobject_cast<QTableView*>(mView) || press->modifiers().testFlag(Qt::ControlModifier);
    if (rows && (key == Qt::Key_End || key == Qt::Key_Home)) {
        if (key == Qt::Key_End) {
            goToEnd();
        } else {
            goToStart();
        }
        return true;
    }
    const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
    const bool down = key == Qt::Key_Down || key == Qt::Key_PageDown;
    if (!up && !down && key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home &&
        key != Qt::Key_End) {
        return QObject::eventFilter(watched, event);
    }
    if (mKeptRow) {
        bringBack();
    }
    const int row = mView->currentIndex().row();
    // At the window's first or last row the rows beyond come in before the cursor moves into them.
    if (up && row == 0 && mModel->canFetchBefore()) {
        mModel->fetchBefore();
    } else if (down && row == mModel->rowCount() - 1 && mModel->canFetchMore({})) {
        mModel->fetchMore({});
    }
    return QObject::eventFilter(watched, event);
}
