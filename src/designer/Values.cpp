/*
 * Converts between typed text and numbers without regard to the locale. Val reads leniently and
 * falls back to 0, RoundInteger narrows to 16 bits or throws, and the text functions write the
 * shortest fixed-point form. SingleValue joins both directions by writing a float as text and
 * reading that text as a double.
 */
#include "designer/Values.h"

#include "core/QrlError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace designer {

// Scans by hand to find how far the number reaches, then converts that part alone. For " -1.5e3mm"
// the part is "-1.5e3" and the result -1500.
double Val(const QString& text)
{
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    const qsizetype start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    // Counted on both sides of the point, so ".5" reads as 0.5 while "." alone has no digit and
    // gives 0.
    qsizetype digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // Stays in front of the exponent until a digit is seen after it: "2e" and "2e+" both read as
    // 2.
    qsizetype end = i;
    // An exponent counts only when digits follow it.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                ++j;
            }
            end = j;
        }
    }
    const QByteArray number = s.mid(start, end - start);
    const char* first = number.constData();
    // from_chars accepts a minus but no plus sign, so the plus is stepped over.
    if (*first == '+') {
        ++first;
    }
    // from_chars, unlike strtod, reads a point whatever the process locale says.
    double value = 0;
    const auto result = std::from_chars(first, number.constData() + number.size(), value);
    // A number too large for a double, such as 1e999, counts as 0.
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

qint16 RoundInteger(double value, const QString& name)
{
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double r = std::nearbyint(value);
    // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 becomes 32768 and
    // is refused. The negated form also refuses NaN, for which both comparisons are false.
    if (!(r >= std::numeric_limits<qint16>::min() && r <= std::numeric_limits<qint16>::max())) {
        throw QrlError(
            6,
            QStringLiteral("%1的值 %2 超出整數可容納的範圍（-32768 至 32767）")
                .arg(name.isEmpty() ? QStringLiteral("欄位") : QStringLiteral("欄位「%1」").arg(name))
                .arg(value, 0, 'g', 15),
            QStringLiteral("designer"));
    }
    return qint16(r);
}

QString SingleText(float value)
{
    if (value == 0) {
        value = 0; // no "-0"
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double SingleValue(float value)
{
    const QByteArray text = SingleText(value).toLatin1();
    double result = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), result);
    return result;
}

QString DoubleText(double value)
{
    if (value == 0) {
        value = 0;
    }
    // Fixed notation writes each place out: the largest double needs 309 digits and the smallest
    // ones more than 320 places after the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace designer
