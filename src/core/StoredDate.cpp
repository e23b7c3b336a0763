/*
 * Converts between ISO text, date values and display text by reading characters at fixed
 * positions. leadingDay reads the first ten, momentFromText adds the time, and dayFromText and
 * asDate choose by length. displayText passes its value through asDate before formatting it. Text
 * that does not fit gives an invalid date, or in asDate the value unchanged.
 */
#include "core/StoredDate.h"

#include <QTime>

#include <algorithm>

namespace StoredDate {
namespace {

// The number written by `count` digits at `at`, or -1 when one of them is not a digit.
int digits(QStringView s, qsizetype at, int count)
{
    // The caller checks the length first: at + count must lie within the text.
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Looks only at the first ten characters; whatever follows is for the caller to check.
QDate leadingDay(QStringView s)
{
    if (s.size() < 10 || s.at(4) != u'-' || s.at(7) != u'-') {
        return {};
    }
    const int y = digits(s, 0, 4);
    const int m = digits(s, 5, 2);
    const int d = digits(s, 8, 2);
    if (y < 0 || m < 0 || d < 0) {
        return {};
    }
    // QDate itself refuses days that do not exist, such as 2023-02-30.
    return QDate(y, m, d);
}

// A report shows thousands of these per reading; QDate::toString parses its pattern on every call.
QString twoDigits(int n)
{
    // Holds for 0 to 99 only: 7 gives "07".
    const QChar pair[2] = {QChar(u'0' + n / 10), QChar(u'0' + n % 10)};
    return QString(pair, 2);
}

QString shownDay(const QDate& day)
{
    const int y = day.year();
    // Only a four-digit year needs no padding; the rest, invalid days included, go through
    // toString.
    if (!day.isValid() || y < 1000 || y > 9999) {
        return day.toString(QStringLiteral("yyyy/MM/dd"));
    }
    return QString::number(y) + QLatin1Char('/') + twoDigits(day.month()) + QLatin1Char('/') +
           twoDigits(day.day());
}

} // namespace

QDateTime momentFromText(QStringView s)
{
    const QDate day = leadingDay(s);
    if (!day.isValid()) {
        return {};
    }
    if (s.size() == 10) {
        return QDateTime(day, QTime(0, 0));
    }
    // 16 characters reach to the minutes; lengths from 11 to 15 are a broken time.
    if (s.size() < 16 || (s.at(10) != u' ' && s.at(10) != u'T') || s.at(13) != u':') {
        return {};
    }
    const int h = digits(s, 11, 2);
    const int min = digits(s, 14, 2);
    int sec = 0;
    int ms = 0;
    if (s.size() > 16) {
        if (s.size() < 19 || s.at(16) != u':') {
            return {};
        }
        sec = digits(s, 17, 2);
        if (s.size() > 19) {
            // Fractions of a second, as a server may write them.
            const qsizetype places = s.size() - 20;
            // Nine digits at most, as 999999999 still fits an int.
            if (s.at(19) != u'.' || places < 1 || places > 9 || digits(s, 20, int(places)) < 0) {
                return {};
            }
            // Digits past the third are cut, not rounded. ".25" reads as 25 and is scaled once to
            // 250; ".9999" gives 999.
            ms = digits(s, 20, int(std::min<qsizetype>(places, 3)));
            for (qsizetype i = places; i < 3; ++i) {
                ms *= 10;
            }
        }
    }
    const QTime time(h, min, sec, ms);
    if (h < 0 || min < 0 || sec < 0 || ms < 0 || !time.isValid()) {
        return {};
    }
    return QDateTime(day, time);
}

QDate dayFromText(QStringView s)
{
    if (s.size() == 10) {
        return leadingDay(s);
    }
    const QDateTime at = momentFromText(s);
    // A moment with a time of day gives an invalid day, so its time is not dropped unnoticed.
    return at.isValid() && at.time() == QTime(0, 0) ? at.date() : QDate();
}

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString momentText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant asDate(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return value;
    }
    const QString s = value.toString();
    if (s.size() == 10) {
        const QDate d = dayFromText(s);
        return d.isValid() ? QVariant(d) : value;
    }
    // Only the form that momentText writes is taken here; text with a T or with fractions stays
    // text.
    if (s.size() == 19 && s.at(10) == QLatin1Char(' ')) {
        const QDateTime dt = momentFromText(s);
        return dt.isValid() ? QVariant(dt) : value;
    }
    return value;
}

QString displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    const QVariant v = asDate(value);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return shownDay(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QTime time = dt.time();
        // Compared to the millisecond: half a second past midnight still shows its time, as
        // 00:00:00.
        if (time == QTime(0, 0)) {
            return shownDay(dt.date());
        }
        return shownDay(dt.date()) + QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':') +
               twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
    }
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace StoredDate
