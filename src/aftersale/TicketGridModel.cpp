#include "aftersale/TicketGridModel.h"

#include "core/ErrorReport.h"
#include "data/Database.h"

TicketGridModel::TicketGridModel(QObject* parent) : QAbstractTableModel(parent) {}

aftersale::TicketGrid TicketGridModel::page(const QString& after) const
{
    return aftersale::LoadTickets(*mDb, mFilter, mListing, {after, PageSize});
}

void TicketGridModel::reset(Database& db, const aftersale::TicketFilter& filter, aftersale::Listing listing)
{
    const aftersale::TicketGrid first = aftersale::LoadTickets(db, filter, listing, {QString(), PageSize});
    beginResetModel();
    mDb = &db;
    mFilter = filter;
    mListing = listing;
    mColumns = first.columns;
    mRows = first.rows;
    mComplete = first.rows.size() < PageSize;
    mFetchError.reset();
    endResetModel();
}

int TicketGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int TicketGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant TicketGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return cell(index.row(), index.column());
}

QVariant TicketGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return mColumns.value(section);
}

bool TicketGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !mComplete && !mFetchError && mDb;
}

void TicketGridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // Called by the view while it lays out or paints: a failure must not leave here.
    aftersale::TicketGrid more;
    try {
        more = page(mRows.isEmpty() ? QString() : mRows.last().first());
    } catch (...) {
        mFetchError = toQrlError(std::current_exception());
        emit fetchFailed();
        return;
    }
    mComplete = more.rows.size() < PageSize;
    if (more.rows.isEmpty()) {
        return;
    }
    beginInsertRows({}, int(mRows.size()), int(mRows.size() + more.rows.size() - 1));
    mRows += more.rows;
    endInsertRows();
}

void TicketGridModel::retryFetch()
{
    mFetchError.reset();
    fetchMore({});
}

QString TicketGridModel::ticketAt(int row) const
{
    return cell(row, 0);
}

QString TicketGridModel::cell(int row, int column) const
{
    if (row < 0 || row >= mRows.size()) {
        return {};
    }
    return mRows.at(row).value(column);
}
