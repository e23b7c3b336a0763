#include "ui/PagedView.h"

#include "data/PagedModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScrollBar>

PagedView::PagedView(QAbstractItemView* view, PagedModel* model) : QObject(view), mView(view), mModel(model)
{
    // The scroll bar counts rows, so rows put in or taken out above move it by as many.
    mView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(mView->verticalScrollBar(), &QScrollBar::valueChanged, this, &PagedView::scrolled);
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
    if (mShifting || value != mView->verticalScrollBar()->minimum()) {
        return;
    }
    mModel->fetchBefore();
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
    const int key = static_cast<QKeyEvent*>(event)->key();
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
