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
// Empty values sort below every value on every engine: first going up, last going down, so that a list
// reads the same from the file and from the server.
struct Order
{
    QStringList keys;
    bool descending = false;
    // The engine itself puts empty values above every value (the server): the SQL then spells their
    // place out.
    bool engineNullsHigh = false;
    // The first key is never empty (a column declared NOT NULL): no query looks for empty ones, which
    // the file engine could not find through an index on such a column.
    bool firstKeyNeverEmpty = false;

    Order reversed() const { return Order{keys, !descending, engineNullsHigh, firstKeyNeverEmpty}; }
    // Whether rows with an empty key come before the others in this direction.
    bool nullsFirst() const { return !descending; }
};

// Whether the engine of `db` puts empty values above every value.
bool EngineNullsHigh(const Database& db);

// "a, b" or "a DESC, b DESC", with the place of empty values written out where the engine's own differs.
// `firstKeySettled`: the rows' first key is known to be all empty or all non-empty (as in each part of
// AtOrAfter), so it is written bare and an index on it serves the order on every engine.
QString OrderBy(const Order& order, bool firstKeySettled = false);

// One query's share of a page: a condition on the rows and its values.
struct Part
{
    QString condition;
    QVariantList params;
};

// The conditions, in the order's sequence, whose rows together are the rows at or after `from` in `order`;
// a page reads them one after the other, each with OrderBy(order, true), until it is full. `from` may
// hold fewer values than the order has keys (a row then counts as at `from` when its leading keys equal
// it); empty: from the start. A part with a value of the first key leads with a range on it, so an index
// on it seeks the page; the rows with an empty first key are a part of their own wherever the engine's
// own order would put them elsewhere.
QList<Part> AtOrAfter(const Order& order, const QVariantList& from);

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

// Rows a caller hands over, kept in memory; the key of a row is its place in the sorted list. A column
// of whole numbers sorts by number, any other by its text.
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

    // The text of one of a page's queries (see AtOrAfter), for checking its plan.
    QString pageSql(Direction direction, const QVariantList& from, int limit, QVariantList& params,
                    int part = 0);
    int pageParts(Direction direction, const QVariantList& from);
    QString prefixSql(const QString& prefix, QVariantList& params);

  private:
    void prepare();
    QString partSql(const Order& order, const Part& part, int limit, QVariantList& params) const;
    void readRows(const QString& sql, const QVariantList& params, int n, int keyCount, int skip, int& skipped,
                  RowPage& page);
    QString keyExpression(int column) const;
    void learnTypes();

    Database& mDb;
    QString mSql;
    QVariantList mParams;
    QStringList mColumns;
    bool mPrepared = false;
    bool mPageable = false;
    bool mWholeRead = false;
    // Columns holding numbers sort by their text, as the clerk sees them; those holding days or moments
    // by the dates, which is the order of their shown text too.
    enum class Held { Other, Number, Day, Moment };
    QList<Held> mHeld;
    QList<bool> mNeverNull;
    bool mTypesKnown = false;
    int mSortColumn = 0;
    bool mDescending = false;
};

} // namespace paged
