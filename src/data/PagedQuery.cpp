#include "data/PagedQuery.h"

#include "core/StoredDate.h"
#include "data/Database.h"
#include "data/modDB.h"

#include <QSet>

#include <algorithm>

namespace paged {

namespace {

// The largest character: every text that begins with a prefix sorts below the prefix followed by it.
const QString kHighest = QString::fromUcs4(U"\U0010FFFF");

QString atOrAfterFrom(const Order& order, const QVariantList& from, int i, QVariantList& params)
{
    if (i >= from.size() || i >= order.keys.size()) {
        return QStringLiteral("1 = 1");
    }
    const QString& k = order.keys.at(i);
    const QVariant& v = from.at(i);
    const bool null = !v.isValid() || v.isNull();
    const QString after = order.descending ? QStringLiteral("<") : QStringLiteral(">");
    if (order.nullsFirst()) {
        // Any value is after an empty one.
        if (null) {
            return QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))")
                .arg(k, atOrAfterFrom(order, from, i + 1, params));
        }
        params << v << v;
        return QStringLiteral("(%1 %2 ? OR (%1 = ? AND %3))")
            .arg(k, after, atOrAfterFrom(order, from, i + 1, params));
    }
    // Empty values come after every value.
    if (null) {
        return QStringLiteral("(%1 IS NULL AND %2)").arg(k, atOrAfterFrom(order, from, i + 1, params));
    }
    params << v << v;
    return QStringLiteral("(%1 %2 ? OR %1 IS NULL OR (%1 = ? AND %3))")
        .arg(k, after, atOrAfterFrom(order, from, i + 1, params));
}

// The first day, or moment, whose shown text is at or after `text`. Shown texts of days and moments sort
// as the days and moments do, so those whose text begins with a prefix lie between two such bounds.
QVariant firstShownAtOrAfter(const QString& text, bool moments)
{
    const qint64 first = QDate(1000, 1, 1).toJulianDay();
    const qint64 perDay = moments ? 86400 : 1;
    auto at = [&](qint64 n) {
        const QDate day = QDate::fromJulianDay(first + n / perDay);
        return moments ? QVariant(QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(n % perDay) * 1000)))
                       : QVariant(day);
    };
    qint64 lo = 0;
    qint64 hi = (QDate(9999, 12, 31).toJulianDay() - first + 1) * perDay;
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (StoredDate::displayText(at(mid)) < text) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return at(lo);
}

} // namespace

bool EngineNullsHigh(const Database& db)
{
    return db.engine() == Engine::Server;
}

QString OrderBy(const Order& order, bool firstKeySettled)
{
    QStringList terms;
    for (int i = 0; i < order.keys.size(); ++i) {
        QString term = order.keys.at(i);
        if (order.descending) {
            term += QStringLiteral(" DESC");
        }
        if (order.engineNullsHigh && !(i == 0 && firstKeySettled)) {
            term += order.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
        }
        terms << term;
    }
    return terms.join(QStringLiteral(", "));
}

QList<Part> AtOrAfter(const Order& order, const QVariantList& from)
{
    if (order.keys.isEmpty()) {
        return {Part{QStringLiteral("1 = 1"), {}}};
    }
    const QString& first = order.keys.first();
    const Part empty{QStringLiteral("%1 IS NULL").arg(first), {}};
    const Part valued{QStringLiteral("%1 IS NOT NULL").arg(first), {}};
    // Where the engine's own order is the list's, one query crosses from the empty first keys to the
    // others; elsewhere each is read on its own with the first key written bare, which keeps its index.
    const bool oneQuery = !order.engineNullsHigh;
    if (order.firstKeyNeverEmpty) {
        if (from.isEmpty()) {
            return {Part{QStringLiteral("1 = 1"), {}}};
        }
        Part at;
        at.params << from.first();
        at.condition = QString::fromLatin1(order.descending ? "%1 <= ? AND " : "%1 >= ? AND ").arg(first) +
                       atOrAfterFrom(order, from, 0, at.params);
        return {at};
    }
    if (from.isEmpty()) {
        if (oneQuery) {
            return {Part{QStringLiteral("1 = 1"), {}}};
        }
        return order.nullsFirst() ? QList<Part>{empty, valued} : QList<Part>{valued, empty};
    }
    const QVariant& v = from.first();
    if (!v.isValid() || v.isNull()) {
        Part at;
        if (oneQuery) {
            at.condition = atOrAfterFrom(order, from, 0, at.params);
            return {at};
        }
        at.condition =
            QStringLiteral("(%1 IS NULL AND %2)").arg(first, atOrAfterFrom(order, from, 1, at.params));
        return order.nullsFirst() ? QList<Part>{at, valued} : QList<Part>{at};
    }
    // A range on the first key, so an index on it seeks the page. It leaves out the empty values.
    Part at;
    at.params << v;
    at.condition = QString::fromLatin1(order.descending ? "%1 <= ? AND " : "%1 >= ? AND ").arg(first) +
                   atOrAfterFrom(order, from, 0, at.params);
    return order.nullsFirst() ? QList<Part>{at} : QList<Part>{at, empty};
}

ListPageSource::ListPageSource(QStringList columns, QList<QStringList> rows)
    : mColumns(std::move(columns)), mRows(std::move(rows))
{
    for (int i = 0; i < mRows.size(); ++i) {
        mOrder << i;
    }
}

void ListPageSource::setOrder(int column, bool descending)
{
    mSortColumn = column;
    // A column of whole numbers (train numbers) sorts by number, 5 before 211; any other by its text.
    bool numbers = !mRows.isEmpty();
    for (const QStringList& row : std::as_const(mRows)) {
        bool ok = false;
        row.value(column).toLongLong(&ok);
        numbers = numbers && ok;
    }
    // Equal texts keep the order they were handed in, so a sort and its reverse are repeatable.
    std::stable_sort(mOrder.begin(), mOrder.end(), [&](int a, int b) {
        const QString& x = mRows.at(a).value(column);
        const QString& y = mRows.at(b).value(column);
        const int c = numbers
                          ? (x.toLongLong() < y.toLongLong() ? -1 : (x.toLongLong() > y.toLongLong() ? 1 : 0))
                          : x.compare(y);
        if (c != 0) {
            return descending ? c > 0 : c < 0;
        }
        return a < b;
    });
}

QVariantList ListPageSource::findPrefix(const QString& prefix)
{
    for (int pos = 0; pos < mOrder.size(); ++pos) {
        if (!prefix.isEmpty() && mRows.at(mOrder.at(pos)).value(mSortColumn).startsWith(prefix)) {
            return {pos};
        }
    }
    return {};
}

RowPage ListPageSource::read(Direction direction, const QVariantList& from, int skip, int limit)
{
    RowPage page;
    page.columns = mColumns;
    const int n = int(mOrder.size());
    int pos = from.isEmpty() ? (direction == Direction::Forward ? 0 : n - 1) : from.first().toInt();
    const int step = direction == Direction::Forward ? 1 : -1;
    pos += step * skip;
    for (; pos >= 0 && pos < n && page.rows.size() < limit; pos += step) {
        page.rows << mRows.at(mOrder.at(pos));
        page.keys << QVariantList{pos};
    }
    return page;
}

QueryPageSource::QueryPageSource(Database& db, QString sql, QVariantList params)
    : mDb(db), mSql(std::move(sql)), mParams(std::move(params))
{
}

void QueryPageSource::prepare()
{
    if (mPrepared) {
        return;
    }
    {
        Query q(mDb, mSql, mParams);
        mColumns = q.columnNames();
        for (int c = 0; c < mColumns.size(); ++c) {
            mNeverNull << q.columnNeverNull(c);
        }
    }
    const QSet<QString> distinct(mColumns.begin(), mColumns.end());
    mPageable = !mColumns.isEmpty() && distinct.size() == mColumns.size() &&
                std::none_of(mColumns.begin(), mColumns.end(), [](const QString& c) { return c.isEmpty(); });
    mHeld = QList<Held>(mColumns.size(), Held::Other);
    mPrepared = true;
}

const QStringList& QueryPageSource::columns()
{
    prepare();
    return mColumns;
}

bool QueryPageSource::pageable()
{
    prepare();
    return mPageable;
}

void QueryPageSource::setOrder(int column, bool descending)
{
    mSortColumn = column;
    mDescending = descending;
}

QString QueryPageSource::keyExpression(int column) const
{
    const QString ref = QStringLiteral("q.") + quoteIdentifier(mColumns.at(column));
    if (column != mSortColumn || mHeld.value(column, Held::Other) != Held::Number) {
        return ref;
    }
    // The sort column compares as the text shown, byte by byte as the file does (the server's own text
    // order follows its locale); the others only break its ties.
    return mDb.engine() == Engine::Server ? QStringLiteral(R"(CAST(%1 AS TEXT) COLLATE "C")").arg(ref)
                                          : QStringLiteral("CAST(%1 AS TEXT)").arg(ref);
}

Order QueryPageSource::order()
{
    prepare();
    Order o;
    o.descending = mDescending;
    o.engineNullsHigh = EngineNullsHigh(mDb);
    if (!mPageable) {
        return o;
    }
    o.keys << keyExpression(mSortColumn);
    o.firstKeyNeverEmpty = mNeverNull.value(mSortColumn);
    for (int c = 0; c < mColumns.size(); ++c) {
        if (c != mSortColumn) {
            o.keys << keyExpression(c);
        }
    }
    return o;
}

QString QueryPageSource::partSql(const Order& order, const Part& part, int limit, QVariantList& params) const
{
    params = mParams;
    params << part.params << limit;
    return QStringLiteral("SELECT q.*, %1 FROM (%2) AS q WHERE %3 ORDER BY %4 LIMIT ?")
        .arg(order.keys.join(QStringLiteral(", ")), mSql, part.condition, OrderBy(order, true));
}

QString QueryPageSource::pageSql(Direction direction, const QVariantList& from, int limit,
                                 QVariantList& params, int part)
{
    const Order o = direction == Direction::Forward ? order() : order().reversed();
    return partSql(o, AtOrAfter(o, from).value(part), limit, params);
}

int QueryPageSource::pageParts(Direction direction, const QVariantList& from)
{
    const Order o = direction == Direction::Forward ? order() : order().reversed();
    return int(AtOrAfter(o, from).size());
}

QString QueryPageSource::prefixSql(const QString& prefix, QVariantList& params)
{
    const Order o = order();
    params = mParams;
    const Held held = mHeld.value(mSortColumn, Held::Other);
    if (held == Held::Day || held == Held::Moment) {
        // A date column holds dates, not the text shown: the shown texts that begin with the prefix
        // are a range of dates.
        const bool moments = held == Held::Moment;
        params << firstShownAtOrAfter(prefix, moments) << firstShownAtOrAfter(prefix + kHighest, moments);
    } else {
        params << prefix << prefix + kHighest;
    }
    return QStringLiteral("SELECT %1 FROM (%2) AS q WHERE %3 >= ? AND %3 < ? ORDER BY %4 LIMIT 1")
        .arg(o.keys.join(QStringLiteral(", ")), mSql, o.keys.first(), OrderBy(o, true));
}

RowPage QueryPageSource::read(Direction direction, const QVariantList& from, int skip, int limit)
{
    prepare();
    RowPage page;
    page.columns = mColumns;
    if (!mPageable) {
        // Read whole the first time; there is nothing before or after it.
        if (mWholeRead || direction == Direction::Backward) {
            return page;
        }
        page.rows = modDB::ReadRowsAsText(mDb, mSql, mParams);
        for (QStringList& row : page.rows) {
            if (!row.isEmpty()) {
                row[0] = row[0].trimmed();
            }
        }
        mWholeRead = true;
        return page;
    }
    learnTypes();
    const int n = int(mColumns.size());
    const Order o = direction == Direction::Forward ? order() : order().reversed();
    const int keyCount = int(o.keys.size());
    int skipped = 0;
    for (const Part& part : AtOrAfter(o, from)) {
        const int want = limit + skip - skipped - int(page.rows.size());
        if (want <= 0) {
            break;
        }
        QVariantList params;
        readRows(partSql(o, part, want, params), params, n, keyCount, skip, skipped, page);
    }
    return page;
}

void QueryPageSource::readRows(const QString& sql, const QVariantList& params, int n, int keyCount, int skip,
                               int& skipped, RowPage& page)
{
    Query q(mDb, sql, params);
    while (q.next()) {
        if (skipped < skip) {
            ++skipped;
            continue;
        }
        QStringList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c) {
            row << modDB::FieldToString(q.value(c));
        }
        // The value handed back loses its surrounding spaces; the others keep theirs.
        row[0] = row[0].trimmed();
        QVariantList key;
        key.reserve(keyCount);
        for (int k = 0; k < keyCount; ++k) {
            key << q.value(n + k);
        }
        page.rows << row;
        page.keys << key;
    }
}

void QueryPageSource::learnTypes()
{
    if (mTypesKnown) {
        return;
    }
    // A column of numbers sorts by its text, one of dates by the dates: look at the first rows before
    // ordering by it.
    Query probe(mDb, QStringLiteral("SELECT * FROM (%1) AS q LIMIT 50").arg(mSql), mParams);
    while (probe.next()) {
        for (int c = 0; c < mColumns.size(); ++c) {
            switch (probe.value(c).typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Double:
                mHeld[c] = Held::Number;
                break;
            case QMetaType::QDate:
                mHeld[c] = Held::Day;
                break;
            case QMetaType::QDateTime:
                mHeld[c] = Held::Moment;
                break;
            default:
                break;
            }
        }
    }
    mTypesKnown = true;
}

QVariantList QueryPageSource::findPrefix(const QString& prefix)
{
    if (!pageable() || prefix.isEmpty()) {
        return {};
    }
    learnTypes();
    QVariantList params;
    const QString sql = prefixSql(prefix, params);
    Query q(mDb, sql, params);
    QVariantList key;
    if (q.next()) {
        for (int k = 0; k < q.columnCount(); ++k) {
            key << q.value(k);
        }
    }
    return key;
}

} // namespace paged
