#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class Database;

// Long lists (ten years of sales) are read a page at a time in the order of a key, seeking each page
// by the key of the row it follows, so that every page costs the same whatever the history.
namespace paged {

// The order of a list: SQL expressions, most significant first, and one direction for all of them.
// The engine's own place for empty values is kept: below every value in the file, above every value on
// the server.
struct Order
{
    QStringList keys;
    bool descending = false;
    bool nullsHigh = false;

    Order reversed() const { return Order{keys, !descending, nullsHigh}; }
    // Whether rows with an empty first key come before the others in this direction.
    bool nullsFirst() const { return descending == nullsHigh; }
};

// The order's place for empty values on the engine of `db`.
bool NullsHigh(const Database& db);

// "a, b" or "a DESC, b DESC".
QString OrderBy(const Order& order);

// The condition for the rows at or after `from` in `order`; `from` may hold fewer values than the
// order has keys (a row then counts as at `from` when its leading keys equal it). Values go to `params`.
// Leads with a range on the first key, so an index on it seeks the page; when empty values come last in
// the order, the rows with an empty first key are then left out and must be read on their own, from
// {null}.
QString AtOrAfter(const Order& order, const QVariantList& from, QVariantList& params);

enum class Direction { Forward, Backward };

// Rows as a grid shows them, with the key of each row in the list's order.
struct RowPage
{
    QStringList columns;
    QList<QStringList> rows;
    QList<QVariantList> keys;
};

// Where a paged list reads its rows.
class PageSource
{
  public:
    virtual ~PageSource() = default;
    // The rows at or after `from` (empty: from the start) going forward, or at or before it going
    // backward (rows then come nearest first), without the first `skip` of them, at most `limit`.
    virtual RowPage read(Direction direction, const QVariantList& from, int skip, int limit) = 0;
};

// A list the clerk sorts by a column (compared as text, then by the other columns) and searches by a
// typed beginning of the sorted column.
class SortablePageSource : public PageSource
{
  public:
    virtual void setOrder(int column, bool descending) = 0;
    // The key of the first row, in the list's order, whose sort column begins with `prefix`; empty
    // when there is none.
    virtual QVariantList findPrefix(const QString& prefix) = 0;
};

// Rows a caller hands over, kept in memory; the key of a row is its place in the sorted list.
class ListPageSource : public SortablePageSource
{
  public:
    ListPageSource(QStringList columns, QList<QStringList> rows);

    void setOrder(int column, bool descending) override;
    QVariantList findPrefix(const QString& prefix) override;
    RowPage read(Direction direction, const QVariantList& from, int skip, int limit) override;

  private:
    QStringList mColumns;
    QList<QStringList> mRows;
    // Positions in mRows in the list's order.
    QList<int> mOrder;
    int mSortColumn = 0;
};

// A caller's query read by pages: its result is ordered by one of its columns (compared as text),
// then by the others, so that every row has a place. A query whose columns cannot be named from
// outside it (two of one name, or none) is read whole, once.
class QueryPageSource : public SortablePageSource
{
  public:
    QueryPageSource(Database& db, QString sql, QVariantList params);

    // The result's columns; prepares the query, throws QrlError.
    const QStringList& columns();
    bool pageable();

    // Sorts by a column, going up or down.
    void setOrder(int column, bool descending) override;
    int sortColumn() const { return mSortColumn; }
    bool descending() const { return mDescending; }
    Order order();

    RowPage read(Direction direction, const QVariantList& from, int skip, int limit) override;
    // A bound range on the sort column, which an index on it serves.
    QVariantList findPrefix(const QString& prefix) override;

    // The text of a page's query, for checking its plan.
    QString pageSql(Direction direction, const QVariantList& from, int limit, QVariantList& params);
    QString prefixSql(const QString& prefix, QVariantList& params);

  private:
    void prepare();
    void readRows(const QString& sql, const QVariantList& params, int n, int keyCount, int skip, int& skipped,
                  RowPage& page);
    QString keyExpression(int column) const;

    Database& mDb;
    QString mSql;
    QVariantList mParams;
    QStringList mColumns;
    bool mPrepared = false;
    bool mPageable = false;
    bool mWholeRead = false;
    // Columns holding numbers: sorted by their text, as the clerk sees them.
    QList<bool> mNumeric;
    bool mTypesKnown = false;
    int mSortColumn = 0;
    bool mDescending = false;
};

} // namespace paged
