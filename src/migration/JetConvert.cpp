/*
 * Turns raw Jet texts, dates, currency amounts and floating values into Qt strings, calendar
 * moments and plain numbers. The functions share no state: a number or date that does not fit
 * gives an empty optional, while decodeText returns what it could read and reports the rest
 * through its flag. Dates go through oleDateToMoment into a Moment, whose two text forms differ
 * only in separator and in whether the time may be left out.
 */
#include "migration/JetConvert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace jetconvert {

QString decodeText(QByteArrayView raw, bool* ok)
{
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const qsizetype n = raw.size();
    QString units;
    units.reserve(n);
    bool whole = true;
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        bool compressed = true;
        qsizetype i = 2;
        // The zero byte is only a switch and adds no character: FF FE 41 00 2D 4E gives "A", then
        // the two-byte unit 4E2D.
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.append(QChar(char16_t(p[i])));
                ++i;
            } else if (i + 1 < n) {
                units.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
                i += 2;
            } else {
                whole = false;
                break;
            }
        }
    } else {
        for (qsizetype i = 0; i + 1 < n; i += 2) {
            units.append(QChar(char16_t(p[i] | (p[i + 1] << 8))));
        }
        if (n % 2 != 0) {
            whole = false;
        }
    }
    // A high surrogate at the very end counts as lone too. The first fault ends the scan, but the
    // units are still returned, so a caller must look at ok.
    for (qsizetype i = 0; i < units.size() && whole; ++i) {
        const QChar c = units.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < units.size() && units.at(i + 1).isLowSurrogate()) {
                ++i;
            } else {
                whole = false;
            }
        } else if (c.isLowSurrogate()) {
            whole = false;
        }
    }
    if (ok) {
        *ok = whole;
    }
    return units;
}

namespace {

// Written digit by digit: this runs for every date of every row, and printf's parsing would dominate it.
void digits(char*& p, int value, int width)
{
    // Filling from the right pads with zeros: 7 in width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    p += width;
}

QString format(const QDate& date, int seconds, bool withTime, char dateSep)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // The longest form, with the time, takes 19 characters; the length is passed on, so no
    // terminator is needed.
    char buf[20];
    char* p = buf;
    digits(p, y, 4);
    *p++ = dateSep;
    digits(p, m, 2);
    *p++ = dateSep;
    digits(p, d, 2);
    if (withTime) {
        *p++ = ' ';
        digits(p, seconds / 3600, 2);
        *p++ = ':';
        digits(p, seconds / 60 % 60, 2);
        *p++ = ':';
        digits(p, seconds % 60, 2);
    }
    return QString::fromLatin1(buf, p - buf);
}

} // namespace

QString Moment::text(bool withTime) const
{
    return format(date, seconds, withTime, '-');
}

QString Moment::shown() const
{
    return format(date, seconds, true, '/');
}

std::optional<Moment> oleDateToMoment(double oleDate)
{
    // Years 100 to 9999 are what Jet itself accepts.
    if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0) {
        return std::nullopt;
    }
    // Day and fraction are split toward zero because the fraction counts forward even on negative
    // days: -1.25 is day -1 at 21600 seconds, 1899-12-29 06:00:00.
    const double dayPart = std::trunc(oleDate);
    qint64 days = qint64(dayPart);
    qint64 seconds = std::llround(std::fabs(oleDate - dayPart) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += oleDate < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    // Rounding can carry the last half second of 9999 into the year 10000, which the range test
    // above lets through.
    if (!date.isValid() || date.year() > 9999) {
        return std::nullopt;
    }
    return Moment{date, int(seconds)};
}

std::optional<qint64> moneyToWhole(qint64 scaled)
{
    // 120000 gives 12, while 125000 (12.5) gives nothing.
    if (scaled % 10000 != 0) {
        return std::nullopt;
    }
    return scaled / 10000;
}

std::optional<qint64> realToWhole(double value)
{
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return qint64(value);
}

QString moneyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Work in unsigned so that the most negative value keeps its magnitude.
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString text = QString::number(magnitude / 10000);
    quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        // The fraction is padded to four digits before its end zeros go: 125000 gives "12" and
        // "5000", so "12.5", and -1 gives "-0.0001".
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
        }
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

double singleToDecimal(float value)
{
    if (!std::isfinite(value)) {
        return double(value);
    }
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same float but no terminator, which
    // strtod needs.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

} // namespace jetconvert
