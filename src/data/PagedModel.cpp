#include "data/PagedModel.h"

#include "core/ErrorReport.h"

#include <algorithm>

using paged::Direction;
using paged::RowPage;

PagedModel::Edge PagedModel::edgeOf(const QList<QVariantList>& keys, bool last)
{
    Edge e;
    if (keys.isEmpty()) {
        return e;
    }
    e.key = last ? keys.last() : keys.first();
    if (last) {
        for (auto it = keys.crbegin(); it != keys.crend() && *it == e.key; ++it) {
            ++e.sameKey;
        }
    } else {
        for (auto it = keys.cbegin(); it != keys.cend() && *it == e.key; ++it) {
            ++e.sameKey;
        }
    }
    return e;
}

RowPage PagedModel::readPage(Direction direction, const Edge& from) const
{
    return mSource->read(direction, from.key, from.sameKey, mPageSize);
}

void PagedModel::replaceRows(const RowPage& forward, const RowPage& before, bool moreAfter, bool moreBefore,
                             bool fromStart)
{
    beginResetModel();
    mColumns = forward.columns.isEmpty() ? before.columns : forward.columns;
    mRows.clear();
    QList<QVariantList> keys;
    // A backward page comes nearest first.
    for (qsizetype i = before.rows.size() - 1; i >= 0; --i) {
        mRows << before.rows.at(i);
        keys << before.keys.value(i);
    }
    mRows += forward.rows;
    keys += forward.keys;
    mFirst = edgeOf(keys, false);
    mLast = edgeOf(keys, true);
    mMoreAfter = moreAfter && !keys.isEmpty();
    mMoreBefore = !fromStart && moreBefore && !keys.isEmpty();
    mFetchError.reset();
    mPending = Pending::None;
    endResetModel();
}

void PagedModel::reload()
{
    const RowPage first = mSource->read(Direction::Forward, {}, 0, mPageSize);
    replaceRows(first, {}, first.rows.size() >= mPageSize, false, true);
}

int PagedModel::anchorAt(const QVariantList& key)
{
    const RowPage forward = mSource->read(Direction::Forward, key, 0, mPageSize);
    const Edge lead = edgeOf(forward.keys, false);
    // Rows with exactly the key were read going forward; the page before starts below them.
    const int same = lead.key == key ? lead.sameKey : 0;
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

bool PagedModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && mSource && mMoreAfter && !mFetchError;
}

void PagedModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // Called by the view while it lays out or paints: a failure must not leave here.
    RowPage more;
    try {
        more = readPage(Direction::Forward, mLast);
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        mPending = Pending::After;
        emit fetchFailed();
        return;
    }
    mMoreAfter = more.rows.size() >= mPageSize;
    if (more.rows.isEmpty()) {
        return;
    }
    const Edge tail = edgeOf(more.keys, true);
    if (tail.sameKey == more.keys.size() && tail.key == mLast.key) {
        mLast.sameKey += tail.sameKey;
    } else {
        mLast = tail;
    }
    beginInsertRows({}, int(mRows.size()), int(mRows.size() + more.rows.size() - 1));
    mRows += more.rows;
    endInsertRows();
}

int PagedModel::prependPage(const RowPage& before)
{
    mMoreBefore = before.rows.size() >= mPageSize;
    if (before.rows.isEmpty()) {
        return 0;
    }
    const Edge head = edgeOf(before.keys, true);
    if (head.sameKey == before.keys.size() && head.key == mFirst.key) {
        mFirst.sameKey += head.sameKey;
    } else {
        mFirst = head;
    }
    const int n = int(before.rows.size());
    beginInsertRows({}, 0, n - 1);
    QList<QStringList> rows;
    rows.reserve(n + mRows.size());
    for (int i = n - 1; i >= 0; --i) {
        rows << before.rows.at(i);
    }
    rows += mRows;
    mRows = std::move(rows);
    endInsertRows();
    return n;
}

int PagedModel::fetchBefore()
{
    if (!canFetchBefore()) {
        return 0;
    }
    RowPage before;
    try {
        before = readPage(Direction::Backward, mFirst);
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        mPending = Pending::Before;
        emit fetchFailed();
        return 0;
    }
    return prependPage(before);
}

void PagedModel::retryFetch()
{
    const Pending pending = mPending;
    mFetchError.reset();
    mPending = Pending::None;
    if (pending == Pending::Before) {
        fetchBefore();
    } else {
        fetchMore({});
    }
}
