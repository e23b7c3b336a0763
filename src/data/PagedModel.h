#pragma once

#include "core/QrlError.h"
#include "data/PagedQuery.h"

#include <QAbstractTableModel>

#include <optional>

// A window of a long ordered list: it holds a run of consecutive rows and reads further pages at
// either end as the view scrolls, so opening the list costs its first screen, not the history.
// The window can also start anywhere: at a key (a typed prefix) or at the list's end.
// It keeps at most keptRows() rows: reading a page at one end drops as many rows at the other end,
// which are read again by their keys when the view comes back, so scrolling through ten years holds
// no more than a few screens.
class PagedModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    static constexpr int DefaultPageSize = 200;
    static constexpr int DefaultKeptRows = 2000;

    explicit PagedModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The source is borrowed; it must live as long as the model reads from it.
    void setSource(paged::PageSource* source) { mSource = source; }
    paged::PageSource* source() const { return mSource; }
    void setPageSize(int rows) { mPageSize = std::max(1, rows); }
    int pageSize() const { return mPageSize; }
    // At least three pages: the one the view shows and one read at either side of it.
    void setKeptRows(int rows) { mKeptRows = rows; }
    int keptRows() const { return std::max(mKeptRows, 3 * mPageSize); }

    // The first page of the list. These three throw QrlError and keep the rows shown before.
    void reload();
    // The rows from `key` on, with a page before them when there is one; returns the row of `key`.
    int anchorAt(const QVariantList& key);
    // The last page of the list.
    void anchorAtEnd();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // While held the model reads no further page when a view asks (a scroll bar's handle being
    // dragged); the view reads what it shows itself.
    void setFetchHeld(bool held) { mFetchHeld = held; }
    void fetchMore(const QModelIndex& parent) override;

    // Rows before the window: read them (a page) when the view reaches its top. Returns the number
    // of rows put in front; the rows below move down by as many.
    bool canFetchBefore() const { return mSource && mMoreBefore && !mFetchError; }
    int fetchBefore();

    const QStringList& columns() const { return mColumns; }
    QString cell(int row, int column) const;
    QStringList rowAt(int row) const { return mRows.value(row); }
    // The row's place in the list's order; rows of one key are alike for the list.
    QVariantList keyAt(int row) const { return mKeys.value(row); }
    // The first row held with exactly `key`, -1 when the window holds none.
    int rowOfKey(const QVariantList& key) const;
    // anchorAt for a view that scrolls back to a row it dropped: a failure is kept as a failed page
    // (fetchFailed) and gives -1.
    int returnTo(const QVariantList& key);
    // anchorAtEnd and reload for a view that goes to the list's last or first row: a failure is kept
    // (fetchFailed) and gives false.
    bool returnToEnd();
    bool returnToStart();

    // Whether the window holds the list's first and last row.
    bool atStart() const { return !mMoreBefore; }
    bool atEnd() const { return !mMoreAfter; }

    // The failure that stopped reading a page; reading may be tried again with retryFetch().
    const std::optional<QrlError>& fetchError() const { return mFetchError; }
    void retryFetch();

  signals:
    // Reading a further page failed; the rows read so far stay.
    void fetchFailed();
    // Rows far from the end just read are about to go, before the view is told (rowsAboutToBeRemoved).
    void rowsAboutToBeDropped(int first, int last);

  private:
    struct Edge
    {
        QVariantList key;
        // Rows at this end of the window with exactly that key, already read.
        int sameKey = 0;
    };

    paged::RowPage readPage(paged::Direction direction, const Edge& from) const;
    void replaceRows(const paged::RowPage& forward, const paged::RowPage& before, bool moreAfter,
                     bool moreBefore, bool fromStart);
    Edge edge(bool last) const;
    void dropFront(int n);
    void dropBack(int n);

    paged::PageSource* mSource = nullptr;
    int mPageSize = DefaultPageSize;
    int mKeptRows = DefaultKeptRows;
    QStringList mColumns;
    QList<QStringList> mRows;
    QList<QVariantList> mKeys;
    bool mMoreBefore = false;
    bool mMoreAfter = false;
    bool mFetchHeld = false;
    std::optional<QrlError> mFetchError;
    enum class Pending { None, After, Before, End, Start } mPending = Pending::None;
    bool keep(Pending pending);
};
