/*
 * Serves a sliding run of rows from a long ordered list as a Qt table model, reading pages from a
 * source by key. reload, anchorAt and anchorAtEnd swap the whole window through replaceRows, while
 * fetchMore and fetchBefore extend one end and trim the other once the window exceeds keptRows().
 * Entry i of mRows and entry i of mKeys belong to the same row, so both lists change together. A
 * failed page read is stored with the action to repeat, and blocks further paging until retryFetch
 * or a successful replacement clears it.
 */
#include "data/PagedModel.h"

#include "core/ErrorReport.h"

#include <algorithm>

using paged::Direction;
using paged::RowPage;

// Pairs the end row's key with the number of held rows sharing it: for keys 5, 7, 7 the last edge
// is key 7 with sameKey 2. An empty window gives an empty key and 0.
PagedModel::Edge PagedModel::edge(bool last) const
{
    Edge e;
    if (mKeys.isEmpty()) {
        return e;
    }
    e.key = last ? mKeys.last() : mKeys.first();
    if (last) {
        for (auto it = mKeys.crbegin(); it != mKeys.crend() && *it == e.key; ++it) {
            ++e.sameKey;
        }
    } else {
        for (auto it = mKeys.cbegin(); it != mKeys.cend() && *it == e.key; ++it) {
            ++e.sameKey;
        }
    }
    return e;
}

RowPage PagedModel::readPage(Direction direction, const Edge& from) const
{
    // The source starts at the edge key itself, so the rows already held with that key have to be
    // skipped.
    return mSource->read(direction, from.key, from.sameKey, mPageSize);
}

void PagedModel::replaceRows(const RowPage& forward, const RowPage& before, bool moreAfter, bool moreBefore,
                             bool fromStart)
{
    beginResetModel();
    mColumns = forward.columns.isEmpty() ? before.columns : forward.columns;
    mRows.clear();
    mKeys.clear();
    // A backward page comes nearest first.
    for (qsizetype i = before.rows.size() - 1; i >= 0; --i) {
        mRows << before.rows.at(i);
        mKeys << before.keys.value(i);
    }
    mRows += forward.rows;
    mKeys += forward.keys;
    // A list read whole has no keys: there is nothing to read at either end of it.
    const bool keyed = !mKeys.isEmpty();
    // Pads missing keys with empty ones to keep both lists the same length. It comes after keyed
    // is taken, because padding would make a keyless list look keyed.
    mKeys.resize(mRows.size());
    mMoreAfter = moreAfter && keyed;
    mMoreBefore = !fromStart && moreBefore && keyed;
    mFetchError.reset();
    mPending = Pending::None;
    endResetModel();
}

void PagedModel::reload()
{
    const RowPage first = mSource->read(Direction::Forward, {}, 0, mPageSize);
    // A full page is taken to mean that more follows: a keyed list of exactly mPageSize rows costs
    // one further read, which comes back empty and ends the paging.
    replaceRows(first, {}, first.rows.size() >= mPageSize, false, true);
}

// Both reads finish before replaceRows runs, so an exception from either leaves the window as it
// was. The earlier rows go in front, so with 200 of them the first row at or after the key is row
// 200. When nothing lies at or after the key the result is -1, though the window has still moved.
int PagedModel::anchorAt(const QVariantList& key)
{
    const RowPage forward = mSource->read(Direction::Forward, key, 0, mPageSize);
    // Rows with exactly the key were read going forward; the page before starts below them.
    int same = 0;
    while (same < forward.keys.size() && forward.keys.at(same) == key) {
        ++same;
    }
    const RowPage before = mSource->read(Direction::Backward, key, same, mPageSize);
    replaceRows(forward, before, forward.rows.size() >= mPageSize, before.rows.size() >= mPageSize, false);
    return forward.rows.isEmpty() ? -1 : int(before.rows.size());
}

void PagedModel::anchorAtEnd()
{
    const RowPage before = mSource->read(Direction::Backward, {}, 0, mPageSize);
    replaceRows({}, before, false, before.rows.size() >= mPageSize, false);
    if (mColumns.isEmpty()) {
        mColumns = before.columns;
    }
}

int PagedModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int PagedModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant PagedModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return cell(index.row(), index.column());
}

QVariant PagedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return mColumns.value(section);
}

QString PagedModel::cell(int row, int column) const
{
    if (row < 0 || row >= mRows.size()) {
        return {};
    }
    return mRows.at(row).value(column);
}

int PagedModel::rowOfKey(const QVariantList& key) const
{
    return int(mKeys.indexOf(key));
}

int PagedModel::returnTo(const QVariantList& key)
{
    try {
        const int row = anchorAt(key);
        // If the key's row is gone, the anchor rests on the next one; that counts as not found.
        return row >= 0 && keyAt(row) == key ? row : -1;
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        mPending = Pending::After;
        emit fetchFailed();
        return -1;
    }
}

// Works only inside a catch block, where std::current_exception() still yields the failure.
bool PagedModel::keep(Pending pending)
{
    mFetchError = toQrlError(std::current_exception());
    mPending = pending;
    emit fetchFailed();
    return false;
}

bool PagedModel::returnToEnd()
{
    try {
        anchorAtEnd();
        return true;
    } catch (...) {
        return keep(Pending::End);
    }
}

bool PagedModel::returnToStart()
{
    try {
        reload();
        return true;
    } catch (...) {
        return keep(Pending::Start);
    }
}

bool PagedModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && mSource && mMoreAfter && !mFetchError && !mFetchHeld;
}

void PagedModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // Called by the view while it lays out or paints: a failure must not leave here.
    RowPage more;
    try {
        more = readPage(Direction::Forward, edge(true));
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        mPending = Pending::After;
        emit fetchFailed();
        return;
    }
    // Set before the check for an empty page, so that an empty answer also stops the view from
    // asking again.
    mMoreAfter = more.rows.size() >= mPageSize;
    if (more.rows.isEmpty()) {
        return;
    }
    beginInsertRows({}, int(mRows.size()), int(mRows.size() + more.rows.size() - 1));
    mRows += more.rows;
    mKeys += more.keys;
    mKeys.resize(mRows.size());
    endInsertRows();
    // Trimming waits for endInsertRows, as Qt's insert and remove brackets must not nest. A full
    // window of 2000 that gains 200 rows loses 200 here.
    dropFront(int(mRows.size()) - keptRows());
}

int PagedModel::fetchBefore()
{
    if (!canFetchBefore()) {
        return 0;
    }
    RowPage before;
    try {
        before = readPage(Direction::Backward, edge(false));
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        mPending = Pending::Before;
        emit fetchFailed();
        return 0;
    }
    mMoreBefore = before.rows.size() >= mPageSize;
    const int n = int(before.rows.size());
    if (n == 0) {
        return 0;
    }
    beginInsertRows({}, 0, n - 1);
    QList<QStringList> rows;
    QList<QVariantList> keys;
    rows.reserve(n + mRows.size());
    keys.reserve(n + mKeys.size());
    // The page comes nearest first, so it is walked backwards to put the farthest row at index 0.
    for (int i = n - 1; i >= 0; --i) {
        rows << before.rows.at(i);
        keys << before.keys.value(i);
    }
    rows += mRows;
    keys += mKeys;
    mRows = std::move(rows);
    mKeys = std::move(keys);
    endInsertRows();
    dropBack(int(mRows.size()) - keptRows());
    // Still the right shift after dropBack, which removes rows only from the far end.
    return n;
}

// A page is read from the edge row's key by how many rows of that key are already on this side of it,
// counted within the window. So the window keeps the whole run of rows with the key of its far end:
// it never lets go of rows up to the first of them (rows alike in every key column may run longer
// than a page).
void PagedModel::dropFront(int n)
{
    int lastRun = int(mKeys.size()) - 1;
    while (lastRun > 0 && mKeys.at(lastRun - 1) == mKeys.last()) {
        --lastRun;
    }
    // Keeps the last key's run and one row before it: if that run starts at row 100, a request for
    // 200 drops only 99. A negative request ends below.
    n = std::min(n, lastRun - 1);
    if (n <= 0) {
        return;
    }
    emit rowsAboutToBeDropped(0, n - 1);
    beginRemoveRows({}, 0, n - 1);
    mRows.remove(0, n);
    mKeys.remove(0, n);
    mMoreBefore = true;
    endRemoveRows();
}

void PagedModel::dropBack(int n)
{
    const int count = int(mRows.size());
    int firstRun = 1;
    while (firstRun < count && mKeys.at(firstRun) == mKeys.first()) {
        ++firstRun;
    }
    // The mirror case: the first key's run, firstRun rows long, stays together with one row after
    // it.
    n = std::min(n, count - 1 - firstRun);
    if (n <= 0) {
        return;
    }
    emit rowsAboutToBeDropped(count - n, count - 1);
    beginRemoveRows({}, count - n, count - 1);
    mRows.remove(count - n, n);
    mKeys.remove(count - n, n);
    mMoreAfter = true;
    endRemoveRows();
}

void PagedModel::retryFetch()
{
    const Pending pending = mPending;
    // Cleared first, because canFetchMore and canFetchBefore refuse while an error is stored;
    // another failure records both again.
    mFetchError.reset();
    mPending = Pending::None;
    if (pending == Pending::Before) {
        fetchBefore();
    } else if (pending == Pending::End) {
        returnToEnd();
    } else if (pending == Pending::Start) {
        returnToStart();
    } else {
        fetchMore({});
    }
}
