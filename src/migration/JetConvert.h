#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

// Exact conversions of the values a Jet 4 file stores into the forms the program's database holds.
namespace jetconvert {

// A Jet 4 text: UTF-16LE, or "compressed" (FF FE, then one-byte characters, a 0x00 byte switching
// to two-byte units and back). Pairs of surrogates become one character; ok is false when the
// text holds a lone surrogate or an odd trailing byte.
QString decodeText(QByteArrayView raw, bool* ok = nullptr);

// A day and a time of day in whole seconds, free of any time zone: Jet stores neither.
struct Moment
{
    QDate date;
    int seconds = 0;

    bool hasTime() const { return seconds != 0; }
    // yyyy-MM-dd, or yyyy-MM-dd HH:mm:ss with the time.
    QString text(bool withTime) const;
    // yyyy/MM/dd HH:mm:ss, as the office reads it.
    QString shown() const;
};

// An OLE date (days since 1899-12-30; the fraction, signed like the day, is the time of day)
// to a moment with whole seconds. Empty for a value outside years 100 to 9999 or not a number.
std::optional<Moment> oleDateToMoment(double oleDate);

// A currency value as stored (units of 1/10000) when it is a whole amount.
std::optional<qint64> moneyToWhole(qint64 scaled);

// A floating value that is exactly a whole number in the range of 64-bit integers.
std::optional<qint64> realToWhole(double value);

// A currency value as stored, written as the exact decimal text ("12.5", "-0.0001").
QString moneyText(qint64 scaled);

// A single-precision length as the decimal it was typed as (0.1f becomes 0.1, not 0.100000001).
double singleToDecimal(float value);

} // namespace jetconvert
