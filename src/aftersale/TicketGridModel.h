#pragma once

#include "aftersale/TicketQuery.h"
#include "core/QrlError.h"

#include <QAbstractTableModel>

#include <optional>

class Database;

// The found tickets as a grid reads them: the first page at once, further pages as the grid
// scrolls, so that ten years of sales open as fast as one day's.
class TicketGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int PageSize = 500;

    explicit TicketGridModel(QObject* parent = nullptr);

    // Starts a new listing with its first page. Throws QrlError and keeps the rows shown before.
    void reset(Database& db, const aftersale::TicketFilter& filter, aftersale::Listing listing);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const QStringList& columns() const { return mColumns; }
    // The ticket number of a row; empty when there is no such row.
    QString ticketAt(int row) const;
    QString cell(int row, int column) const;

    // The failure that stopped reading further pages; reading may be tried again with retryFetch().
    const std::optional<QrlError>& fetchError() const { return mFetchError; }
    void retryFetch();

signals:
    // Reading a further page failed; the rows read so far stay.
    void fetchFailed();

private:
    aftersale::TicketGrid page(const QString& after) const;

    Database* mDb = nullptr;
    aftersale::TicketFilter mFilter;
    aftersale::Listing mListing = aftersale::Listing::Unrefunded;
    QStringList mColumns;
    QList<QStringList> mRows;
    bool mComplete = true;
    std::optional<QrlError> mFetchError;
};
