/*
 * Formats a value as text by a pattern of literals, placeholders and sections split at semicolons.
 * VarFormat takes the parsed pattern from a per-thread cache and deals with named formats first.
 * Otherwise the pattern's kind selects the path: toNumber and formatNumberSection, toDate and
 * formatDate, or formatText. Numbers and dates convert into each other as day counts from
 * kSerialEpoch. A value that cannot be read as the pattern's kind is shown by generalText instead.
 */
#include "printing/VarFormat.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Day 0 of the day counts, which makes 1900-01-01 day 2. A time without a date is also stored on
// this day, and generalDate relies on that to print the time alone.
const QDate kSerialEpoch(1899, 12, 30);

// A date and a time of day with no time zone: formatting needs nothing more.
struct Moment
{
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid() && time.isValid(); }
};

const std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
// Monday comes first because QDate::dayOfWeek counts Monday as 1 and Sunday as 7; the index is
// that number minus 1.
const std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

// None means the pattern holds nothing but literals, and VarFormat then chooses by the value's
// type.
enum class Kind { None, Date, Number, Text };

// Splits a pattern at the ";" that are not inside quotes or escaped.
std::vector<QString> splitSections(const QString& pattern)
{
    // Quotes and backslashes stay in the sections because the later parsers read them again. The
    // pattern 0;;x gives three sections with an empty one in the middle, and there is at least one
    // section whatever the pattern, so sections[0] can be read without a test.
    std::vector<QString> sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (quoted) {
            current += c;
            if (c == u'"') {
                quoted = false;
            }
        } else if (c == u'"') {
            quoted = true;
            current += c;
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            current += c;
            // Taking the next character here keeps an escaped semicolon inside its section: 0\;0
            // stays one section.
            current += pattern.at(++i);
        } else if (c == u';') {
            sections.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    sections.push_back(current);
    return sections;
}

bool startsWithCI(const QString& s, qsizetype at, QLatin1String what)
{
    return QStringView(s).mid(at).startsWith(what, Qt::CaseInsensitive);
}

// The first element that only one kind of pattern has decides the kind.
Kind patternKind(const QString& pattern)
{
    bool caseMark = false; // "<" and ">" force case in any kind of pattern; alone they make a text pattern
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            // An unclosed quote makes the rest of the pattern a literal, so nothing after it can
            // decide the kind.
            if (end < 0) {
                break;
            }
            i = end;
            continue;
        }
        if (c == u'\\') {
            ++i;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'0':
        case u'#':
        case u'%':
            return Kind::Number;
        case u'e':
            // An e marks a number only with a sign behind it. In 0E0 the leading 0 has already
            // decided.
            if (i + 1 < pattern.size() && (pattern.at(i + 1) == u'+' || pattern.at(i + 1) == u'-')) {
                return Kind::Number;
            }
            break;
        case u'@':
        case u'&':
        case u'!':
            return Kind::Text;
        case u'<':
        case u'>':
            caseMark = true;
            break;
        case u'y':
        case u'm':
        case u'd':
        case u'w':
        case u'q':
        case u'h':
        case u'n':
        case u's':
        case u'c':
            return Kind::Date;
        case u't':
            // Fewer than five t in a row are plain letters and decide nothing.
            if (startsWithCI(pattern, i, QLatin1String("ttttt"))) {
                return Kind::Date;
            }
            break;
        case u'a':
            if (startsWithCI(pattern, i, QLatin1String("am/pm")) ||
                startsWithCI(pattern, i, QLatin1String("a/p")) ||
                startsWithCI(pattern, i, QLatin1String("ampm"))) {
                return Kind::Date;
            }
            break;
        default:
            break;
        }
    }
    return caseMark ? Kind::Text : Kind::None;
}

// ---- reading values ----

std::optional<double> numberFromText(const QString& raw)
{
    QString t = raw.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // Thousands separators are allowed in the whole part only.
    const qsizetype dot = t.indexOf(u'.');
    qsizetype exp = t.indexOf(u'e');
    if (exp < 0) {
        exp = t.indexOf(u'E');
    }
    // The whole part ends at the point, else at the exponent, else at the end of the text. So
    // 1,234.5 reads as 1234.5, while 1.2,3 is refused for the comma after the point. The commas
    // are not checked for groups of three: 1,2,3 reads as 123.
    const qsizetype wholeEnd = dot >= 0 ? dot : (exp >= 0 ? exp : t.size());
    if (t.indexOf(u',', wholeEnd) >= 0) {
        return std::nullopt;
    }
    t.remove(u',');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

// Declared early because toNumber tries a text as a date first, while the definition needs
// Scanner.
std::optional<Moment> dateFromText(const QString& raw);

double serialOf(const QDate& date, const QTime& time)
{
    // The time is added as a fraction of a day: noon on 1900-01-01 gives 2.5. It is added before
    // day 0 as well, so 1899-12-29 12:00 gives -0.5, which fromSerial turns back into the same
    // moment.
    return double(kSerialEpoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

std::optional<double> toNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True counts as -1, so the pattern 0 prints it as -1.
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        return serialOf(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return serialOf(dt.date(), dt.time());
    }
    case QMetaType::QString: {
        // Text that holds a date is read as that date's day count before it is read as a number.
        if (const std::optional<Moment> dt = dateFromText(v.toString())) {
            // By this order 2024.1.5 is a date, while 2024.5 fails as one and goes on to be read
            // as a number.
            return serialOf(dt->date, dt->time);
        }
        return numberFromText(v.toString());
    }
    // A QTime ends up here as well, so it has no number and a number pattern shows it as its
    // general text.
    default:
        return std::nullopt;
    }
}

// Day counts outside 100/01/01 .. 9999/12/31 overflow, as they do for the original's dates.
std::optional<Moment> fromSerial(double serial)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(serial >= -657434.0 && serial < 2958466.0)) {
        return std::nullopt;
    }
    // floor, not truncation, keeps the time of day positive: -0.25 is day -1 at 18:00.
    double days = std::floor(serial);
    qint64 ms = qRound64((serial - days) * 86400000.0);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which is no valid QTime. It
    // becomes midnight of the next day.
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    return Moment{kSerialEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

// Reads the few shapes dates and times are stored and typed in, without the cost of a general parser:
// yyyy-mm-dd, yyyy/m/d or yyyy.m.d, optionally followed by a time h:m[:s[.fff]], or a time alone.
class Scanner
{
  public:
    // Holds only a view, so the scanned text must outlive the scanner.
    explicit Scanner(QStringView s) : mS(s) {}

    bool atEnd() const { return mI >= mS.size(); }
    QChar peek() const { return atEnd() ? QChar() : mS.at(mI); }
    bool eat(QChar c)
    {
        // peek returns a null character at the end, so the atEnd test is what keeps a null c from
        // matching there.
        if (peek() == c && !atEnd()) {
            ++mI;
            return true;
        }
        return false;
    }
    bool digits(int min, int max, int& out)
    {
        int n = 0;
        int v = 0;
        // isDigit accepts the digits of other scripts too, and the subtraction below is right only
        // for ASCII ones. The digits read stay consumed even when there are fewer than min, so a
        // caller that wants to try another shape has to call rewind.
        while (n < max && !atEnd() && mS.at(mI).isDigit() && mS.at(mI).unicode() < 128) {
            v = v * 10 + (mS.at(mI).unicode() - u'0');
            ++mI;
            ++n;
        }
        out = v;
        return n >= min;
    }
    void rewind() { mI = 0; }

  private:
    QStringView mS;
    qsizetype mI = 0;
};

std::optional<QTime> scanTime(Scanner& sc)
{
    int h = 0;
    int m = 0;
    int sec = 0;
    int ms = 0;
    if (!sc.digits(1, 2, h) || !sc.eat(u':') || !sc.digits(1, 2, m)) {
        return std::nullopt;
    }
    if (sc.eat(u':')) {
        if (!sc.digits(1, 2, sec)) {
            return std::nullopt;
        }
        if (sc.eat(u'.') && !sc.digits(1, 3, ms)) {
            return std::nullopt;
        }
    }
    // The digit counts alone would let 24:00 or 12:75 through; QTime finds those invalid.
    const QTime t(h, m, sec, ms);
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

std::optional<Moment> dateFromText(const QString& raw)
{
    const QStringView t = QStringView(raw).trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    Scanner sc(t);
    int y = 0;
    if (sc.digits(4, 4, y)) {
        const QChar sep = sc.peek();
        int m = 0;
        int d = 0;
        // Eating the same sep twice makes both separators agree, so 2024-01/05 is not taken as a
        // date.
        if ((sep == u'-' || sep == u'/' || sep == u'.') && sc.eat(sep) && sc.digits(1, 2, m) && sc.eat(sep) &&
            sc.digits(1, 2, d)) {
            const QDate date(y, m, d);
            // A full date shape with an impossible day, such as 2024-02-30, ends the attempt at
            // once; it could not be a time either.
            if (!date.isValid()) {
                return std::nullopt;
            }
            if (sc.atEnd()) {
                return Moment{date, QTime(0, 0)};
            }
            if (sc.eat(u' ') || sc.eat(u'T')) {
                const std::optional<QTime> time = scanTime(sc);
                if (time && sc.atEnd()) {
                    return Moment{date, *time};
                }
            }
            return std::nullopt;
        }
    }
    // The failed year has already eaten digits: for 12:30 it took the 12, so the time has to start
    // over from the first character.
    sc.rewind();
    const std::optional<QTime> time = scanTime(sc);
    if (time && sc.atEnd()) {
        return Moment{kSerialEpoch, *time};
    }
    return std::nullopt;
}

std::optional<Moment> toDate(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return Moment{v.toDate(), QTime(0, 0)};
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return Moment{dt.date(), dt.time()};
    }
    case QMetaType::QTime:
        return Moment{kSerialEpoch, v.toTime()};
    case QMetaType::QString: {
        if (auto dt = dateFromText(v.toString())) {
            return dt;
        }
        // Digits without a date shape count as days: the text 45000 becomes 2023-03-15.
        if (auto n = numberFromText(v.toString())) {
            return fromSerial(*n);
        }
        return std::nullopt;
    }
    default:
        if (auto n = toNumber(v)) {
            return fromSerial(*n);
        }
        return std::nullopt;
    }
}

QString generalNumber(double d)
{
    // Whole numbers below 1e15 fit qint64 and print without an exponent. Others get 15 significant
    // digits, which hides binary noise: 0.1 + 0.2 prints as 0.3.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        return QString::number(qint64(d));
    }
    QString s = QString::number(d, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        // 1e+20 reads as 1E+20.
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        // The exponent text begins with its sign, so that is set aside before the leading zeros
        // go: 1e-05 becomes 1E-5.
        const QChar sign = exp.at(0);
        exp = exp.mid(1);
        while (exp.size() > 1 && exp.startsWith(u'0')) {
            exp.remove(0, 1);
        }
        s = mant + QLatin1Char('E') + sign + exp;
    }
    return s;
}

QString shortDate(const QDate& d)
{
    return QStringLiteral("%1/%2/%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString longTime(const QTime& t)
{
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString generalDate(const Moment& dt)
{
    // Midnight counts as no time. Day 0 at midnight therefore prints as 1899/12/30, while day 0 at
    // 08:30 prints only 08:30:00.
    const bool hasTime = dt.time != QTime(0, 0);
    if (dt.date == kSerialEpoch && hasTime) {
        return longTime(dt.time);
    }
    if (!hasTime) {
        return shortDate(dt.date);
    }
    return shortDate(dt.date) + QLatin1Char(' ') + longTime(dt.time);
}

QString generalText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        // toDate has a result for each of these three types, so the optional is never empty here.
        return generalDate(*toDate(v));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return generalNumber(v.toDouble());
    default:
        return v.toString();
    }
}

// ---- numbers ----

enum class NTok { Zero, Hash, Point, Comma, Percent, Exp, Literal };

struct NumToken
{
    NTok kind;
    QString text; // the literal, or "E+"/"e-" for an exponent
};

std::vector<NumToken> parseNumberSection(const QString& s)
{
    std::vector<NumToken> toks;
    bool pointSeen = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            toks.push_back({NTok::Literal, s.mid(i + 1, stop - i - 1)});
            // i stops on the closing quote and the loop's own step moves past it.
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < s.size()) {
                toks.push_back({NTok::Literal, QString(s.at(++i))});
            }
        } else if (c == u'<' || c == u'>') {
            // Case marks give no token; forcedCase has read them from the pattern as a whole.
            continue;
        } else if (c == u'0') {
            toks.push_back({NTok::Zero, {}});
        } else if (c == u'#') {
            toks.push_back({NTok::Hash, {}});
        } else if (c == u'.' && !pointSeen) {
            // Only the first point splits the number. A later one falls through to the last branch
            // and prints as a literal.
            pointSeen = true;
            toks.push_back({NTok::Point, {}});
        } else if (c == u',') {
            // A comma token is never printed itself. Its place among the digit placeholders
            // decides in formatNumberSection whether it groups, scales or does nothing.
            toks.push_back({NTok::Comma, {}});
        } else if (c == u'%') {
            toks.push_back({NTok::Percent, {}});
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() &&
                   (s.at(i + 1) == u'+' || s.at(i + 1) == u'-')) {
            toks.push_back({NTok::Exp, QString(c) + s.at(i + 1)});
            ++i;
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() &&
                   (s.at(i + 1) == u'0' || s.at(i + 1) == u'#') &&
                   std::any_of(toks.begin(), toks.end(), [](const NumToken& t) {
                       return t.kind == NTok::Zero || t.kind == NTok::Hash;
                   })) {
            // "0E0": an exponent without a sign shows only a minus, as "E-" does.
            toks.push_back({NTok::Exp, QString(c) + u'-'});
        } else {
            toks.push_back({NTok::Literal, QString(c)});
        }
    }
    return toks;
}

bool isDigit(const NumToken& t)
{
    return t.kind == NTok::Zero || t.kind == NTok::Hash;
}

// Decimal digits of |v| rounded half away from zero to `decimals` places, read from its 15
// significant digits so that 1.005 rounds as written.
void decimalDigits(double v, int decimals, QString& whole, QString& fraction)
{
    v = std::fabs(v);
    char digits[16] = {};
    int count = 0;
    int exp10 = 0;
    if (v != 0) {
        char e[40];
        // One digit, the point and 14 more digits fill e[0] to e[15], so the letter e stands at 16
        // and the exponent starts at 17. The infinities are kept out by formatNumberSection, which
        // tests isfinite before calling.
        std::snprintf(e, sizeof e, "%.14e", v); // d.dddddddddddddde±xx
        digits[count++] = e[0];
        for (int i = 2; i < 16; ++i) {
            digits[count++] = e[i];
        }
        exp10 = std::atoi(e + 17);
    }
    // digits[k] has the weight 10^(exp10 - k). Keep those with weight >= 10^-decimals.
    std::string kept;
    // Starting no lower than the units gives a value below 1 a zero there, so kept has at least
    // one whole digit before the decimals.
    const int top = std::max(exp10, 0);
    kept.reserve(size_t(top + decimals + 2));
    for (int w = top; w >= -decimals; --w) {
        const int k = exp10 - w;
        kept += (k >= 0 && k < count) ? digits[k] : '0';
    }
    // The first digit dropped. 1.005 with 2 decimals keeps 100 and finds 5 at index 3, giving
    // 1.01. A negative index means the value is too small to round up: 0.0004 with 2 decimals
    // gives -1.
    const int nextK = exp10 + decimals + 1;
    if (nextK >= 0 && nextK < count && digits[nextK] >= '5') {
        // The carry runs left through the nines. 9.99 with 1 decimal keeps 99, turns it into 00
        // and gets a 1 in front: 10.0.
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[size_t(i)] == '9') {
                kept[size_t(i)] = '0';
            } else {
                ++kept[size_t(i)];
                break;
            }
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        }
    }
    // Leading zeros of the whole part go, so 0.5 has an empty whole. The caller puts zeros back as
    // its 0 placeholders ask, which is why # shows .5 style results and 0 does not.
    const size_t wholeLen = kept.size() - size_t(decimals);
    size_t firstNonZero = 0;
    while (firstNonZero < wholeLen && kept[firstNonZero] == '0') {
        ++firstNonZero;
    }
    whole = QString::fromLatin1(kept.data() + firstNonZero, qsizetype(wholeLen - firstNonZero));
    fraction = QString::fromLatin1(kept.data() + wholeLen, decimals);
}

// Formats |value| with one section; `minus` puts a sign in front of a result that is not all zeros.
// No result when the scaled value overflows.
std::optional<QString> formatNumberSection(double value, const std::vector<NumToken>& toks, bool minus)
{
    const auto n = toks.size();
    // The value n stands for "not in the section" in both indexes, and the loops below depend on
    // it to run empty.
    size_t pointAt = n;
    size_t expAt = n;
    for (size_t i = 0; i < n; ++i) {
        if (toks[i].kind == NTok::Point && pointAt == n) {
            pointAt = i;
        }
        if (toks[i].kind == NTok::Exp && expAt == n) {
            expAt = i;
        }
    }
    const size_t intEnd = std::min(pointAt, expAt);
    const size_t fracEnd = expAt;

    int percents = 0;
    for (const NumToken& t : toks) {
        // Each percent sign multiplies by 100, wherever in the section it stands, even behind the
        // exponent.
        percents += t.kind == NTok::Percent ? 1 : 0;
    }
    // Commas between whole-part digit placeholders group by thousands; a run of commas right after the
    // last whole-part placeholder divides by a thousand each.
    bool grouping = false;
    int scaleCommas = 0;
    {
        size_t firstDigit = intEnd;
        size_t lastDigit = intEnd;
        for (size_t i = 0; i < intEnd; ++i) {
            if (isDigit(toks[i])) {
                if (firstDigit == intEnd) {
                    firstDigit = i;
                }
                lastDigit = i;
            }
        }
        for (size_t i = 0; i < intEnd; ++i) {
            // In #,##0 the comma lies between the first and the last placeholder and turns
            // grouping on.
            if (toks[i].kind == NTok::Comma && firstDigit < i && i < lastDigit) {
                grouping = true;
            }
        }
        if (lastDigit != intEnd) {
            // In "0,," both commas follow the last placeholder, so 12345678 is divided by a
            // million and prints as 12.
            for (size_t i = lastDigit + 1; i < intEnd && toks[i].kind == NTok::Comma; ++i) {
                ++scaleCommas;
            }
        }
    }
    int decimals = 0;
    // With no point, or with one behind the exponent, pointAt is not below fracEnd and nothing is
    // counted.
    for (size_t i = pointAt; i < fracEnd; ++i) {
        decimals += isDigit(toks[i]) ? 1 : 0;
    }
    int intPlaces = 0;
    int intZeros = 0; // placeholders from the first 0 to the point: the least whole digits shown
    bool zeroSeen = false;
    for (size_t i = 0; i < intEnd; ++i) {
        if (isDigit(toks[i])) {
            ++intPlaces;
            if (toks[i].kind == NTok::Zero) {
                zeroSeen = true;
            }
            // Placeholders after the first 0 count even when they are #: the pattern 0## shows 7
            // as 007.
            if (zeroSeen) {
                ++intZeros;
            }
        }
    }

    // All digit work uses the magnitude; the sign is put back at the very end from the original
    // value.
    double v = std::fabs(value);
    for (int k = 0; k < percents; ++k) {
        v *= 100.0;
    }
    for (int k = 0; k < scaleCommas; ++k) {
        v /= 1000.0;
    }
    if (!std::isfinite(v)) {
        return std::nullopt;
    }

    int exponent = 0;
    // Zero keeps exponent 0, since log10 of 0 is minus infinity.
    if (expAt != n && v != 0) {
        // The mantissa fills the whole-part placeholders; with none it is below 1 (".00E+0" gives .12E+4).
        const int lead = intPlaces;
        auto scaled = [&](int e) { return e >= 0 ? v / std::pow(10.0, e) : v * std::pow(10.0, -e); };
        // Chosen so that the mantissa has lead whole digits. For 12345 and 0.00E+00, floor(4.09) +
        // 1 - 1 = 4, the mantissa is 1.2345 and the result 1.23E+04.
        exponent = int(std::floor(std::log10(v))) + 1 - lead;
        double mant = scaled(exponent);
        // At the far end of the double range the power of ten can overflow; the empty result makes
        // VarFormat show the value's general text.
        if (!std::isfinite(mant) || mant == 0) {
            return std::nullopt;
        }
        QString w;
        QString f;
        decimalDigits(mant, decimals, w, f);
        // Rounding can add a digit: 9.999 with 0.00E+00 rounds to 10.00, one digit too many. The
        // exponent goes up by one and the mantissa is scaled again from v, giving 1.00E+01.
        if (w.size() > lead) {
            ++exponent;
            mant = scaled(exponent);
        }
        v = mant;
    }

    QString whole;
    QString fraction;
    decimalDigits(v, decimals, whole, fraction);
    if (whole.size() < intZeros) {
        whole = QString(intZeros - whole.size(), QLatin1Char('0')) + whole;
    }
    // # placeholders after the point drop trailing zeros.
    {
        qsizetype keep = fraction.size();
        // Walks the fraction's placeholders from the right and stops at the first 0 placeholder or
        // nonzero digit. With 0.0## the fraction 500 shrinks to 5, and 000 shrinks to a single 0.
        for (size_t i = fracEnd; i-- > pointAt && keep > 0;) {
            if (!isDigit(toks[i])) {
                continue;
            }
            if (toks[i].kind != NTok::Hash || fraction.at(keep - 1) != u'0') {
                break;
            }
            --keep;
        }
        fraction.truncate(keep);
    }
    auto hasNonZero = [](const QString& digits) {
        for (const QChar c : digits) {
            if (c != u'0') {
                return true;
            }
        }
        return false;
    };
    // Judged on the rounded digits, so -0.001 with 0.00 prints as 0.00 and not with a minus.
    const bool allZero = !hasNonZero(whole) && !hasNonZero(fraction);

    QString out;
    out.reserve(32);
    // Whole part: digits go into the placeholders from the right; extra digits stand at the first one.
    {
        const qsizetype total = whole.size();
        qsizetype next = 0; // index into whole of the next digit to write
        int placesLeft = intPlaces;
        auto emitDigits = [&](qsizetype count) {
            for (qsizetype k = 0; k < count; ++k) {
                out += whole.at(next++);
                const qsizetype right = total - next;
                // A comma follows a digit when the digits still to come are a multiple of three:
                // in 1234567 after the 1 (six left) and after the 4 (three left). Counting all
                // remaining digits keeps this right across literals.
                if (grouping && right > 0 && right % 3 == 0) {
                    out += QLatin1Char(',');
                }
            }
        };
        for (size_t i = 0; i < intEnd; ++i) {
            const NumToken& t = toks[i];
            if (isDigit(t)) {
                const qsizetype remaining = total - next;
                // 12345 with 0-00 has three places for five digits, so the first place writes 12
                // and then its own 3, and the result is 123-45.
                if (placesLeft == intPlaces) {
                    // The first placeholder takes every digit that has no placeholder of its own.
                    const qsizetype extra = remaining - placesLeft;
                    if (extra > 0) {
                        emitDigits(extra);
                    }
                }
                // A placeholder with fewer digits left than places is skipped. 5 with #-00 was
                // padded to 05, so the # writes nothing and the result is -05, where the hyphen is
                // the literal.
                if (total - next >= placesLeft) {
                    emitDigits(1);
                }
                --placesLeft;
            } else if (t.kind == NTok::Literal) {
                out += t.text;
            } else if (t.kind == NTok::Percent) {
                out += QLatin1Char('%');
            }
        }
        if (intPlaces == 0 && !whole.isEmpty() && pointAt != n) {
            // A pattern like ".00" still shows the whole part.
            out += whole;
        }
    }
    if (pointAt != n) {
        // The point is written even when no decimals remain: 2 with 0.## prints as "2." with the
        // point.
        out += QLatin1Char('.');
        qsizetype next = 0;
        for (size_t i = pointAt + 1; i < fracEnd; ++i) {
            const NumToken& t = toks[i];
            if (isDigit(t)) {
                // fraction may have been cut short for # placeholders; those places write nothing,
                // but literals between them still appear.
                if (next < fraction.size()) {
                    out += fraction.at(next);
                }
                ++next;
            } else if (t.kind == NTok::Literal) {
                out += t.text;
            } else if (t.kind == NTok::Percent) {
                out += QLatin1Char('%');
            }
        }
    }
    if (expAt != n) {
        const NumToken& e = toks[expAt];
        out += e.text.at(0);
        // A negative exponent shows its minus for E+ and E- alike; a plus appears only for E+.
        if (exponent < 0) {
            out += QLatin1Char('-');
        } else if (e.text.at(1) == u'+') {
            out += QLatin1Char('+');
        }
        int expZeros = 0;
        size_t i = expAt + 1;
        // Only placeholders directly behind the exponent sign count, and only the zeros set a
        // least width: with E+00 the exponent 4 prints as 04.
        for (; i < n && isDigit(toks[i]); ++i) {
            expZeros += toks[i].kind == NTok::Zero ? 1 : 0;
        }
        QString ed = QString::number(std::abs(exponent));
        if (ed.size() < expZeros) {
            ed = QString(expZeros - ed.size(), QLatin1Char('0')) + ed;
        }
        out += ed;
        // Whatever follows the exponent's placeholders prints only as literals and percent signs;
        // further digit placeholders write nothing.
        for (; i < n; ++i) {
            if (toks[i].kind == NTok::Literal) {
                out += toks[i].text;
            } else if (toks[i].kind == NTok::Percent) {
                out += QLatin1Char('%');
            }
        }
    }
    // minus is false for the negative section, which shows the sign in its own way, such as with
    // brackets.
    if (minus && value < 0 && !allZero) {
        out.prepend(QLatin1Char('-'));
    }
    return out;
}

// A pattern read once: the print engine formats every ticket with the same few patterns.
enum class Named {
    // The pattern is not a name, so its kind and sections apply.
    None,
    GeneralNumber,
    YesNo,
    TrueFalse,
    OnOff,
    GeneralDate,
    Custom // a name that stands for a pattern of its own
};

enum class Case { Keep, Lower, Upper };

// For a named format only named and namedPattern are filled and sections stays empty, so VarFormat
// must deal with the names before it reads sections[0]. For other patterns numberSections matches
// sections index by index.
struct ParsedPattern
{
    Named named = Named::None;
    QString namedPattern; // for Named::Custom
    Case forcedCase = Case::Keep;
    Kind kind = Kind::None;
    std::vector<QString> sections;
    std::vector<std::vector<NumToken>> numberSections;
};

struct NamedFormat
{
    const char* name;
    Named named;
    const char* pattern;
};

// The named formats, as a Traditional Chinese (Taiwan) office sets them: currency "NT$" with two
// decimals and a leading minus, dates as yyyy/mm/dd (short) and yyyy年m月d日 (long), times on the
// 24-hour clock (long hh:nn:ss, short hh:nn) except the medium time, which leads with 上午/下午.
// The medium date keeps the month's abbreviation, as the names of the month tokens do.
const std::array<NamedFormat, 16> kNamedFormats = {{
    {"General Number", Named::GeneralNumber, ""},
    {"Currency", Named::Custom, "\"NT$\"#,##0.00;\"-NT$\"#,##0.00"},
    {"Fixed", Named::Custom, "0.00"},
    {"Standard", Named::Custom, "#,##0.00"},
    {"Percent", Named::Custom, "0.00%"},
    {"Scientific", Named::Custom, "0.00E+00"},
    {"Yes/No", Named::YesNo, ""},
    {"True/False", Named::TrueFalse, ""},
    {"On/Off", Named::OnOff, ""},
    {"General Date", Named::GeneralDate, ""},
    {"Long Date", Named::Custom, "yyyy\"年\"m\"月\"d\"日\""},
    {"Medium Date", Named::Custom, "dd-mmm-yy"},
    {"Short Date", Named::Custom, "yyyy/mm/dd"},
    {"Long Time", Named::Custom, "hh:nn:ss"},
    {"Medium Time", Named::Custom, "AMPM hh:nn"},
    {"Short Time", Named::Custom, "hh:nn"},
}};

const NamedFormat* namedFormat(const QString& pattern)
{
    for (const NamedFormat& nf : kNamedFormats) {
        // The whole pattern has to equal the name, in any case of letters; a name inside a longer
        // pattern is read as ordinary pattern characters.
        if (pattern.compare(QLatin1String(nf.name), Qt::CaseInsensitive) == 0) {
            return &nf;
        }
    }
    return nullptr;
}

// The last "<" or ">" outside quotes decides the case of a date or number pattern's result.
Case forcedCase(const QString& pattern)
{
    // The scan crosses section borders, so a mark in one section sets the case for a value shown
    // by another. Text patterns do not use this result; formatText reads the marks itself.
    Case result = Case::Keep;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            i = end < 0 ? pattern.size() : end;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'<') {
            result = Case::Lower;
        } else if (c == u'>') {
            result = Case::Upper;
        }
    }
    return result;
}

QString applyCase(const QString& s, Case c)
{
    return c == Case::Lower ? s.toLower() : c == Case::Upper ? s.toUpper() : s;
}

const ParsedPattern& parsed(const QString& pattern)
{
    // One cache for each thread, so no lock is needed. The returned reference lasts only until the
    // next pattern is added on the same thread, because inserting or clearing can move or destroy
    // the entry.
    thread_local QHash<QString, ParsedPattern> cache;
    const auto it = cache.constFind(pattern);
    if (it != cache.constEnd()) {
        return *it;
    }
    // Dropping everything at once bounds the cache at 257 entries without tracking which are in
    // use.
    if (cache.size() > 256) {
        cache.clear();
    }
    ParsedPattern p;
    if (const NamedFormat* nf = namedFormat(pattern)) {
        p.named = nf->named;
        p.namedPattern = QString::fromUtf8(nf->pattern);
        return *cache.insert(pattern, std::move(p));
    }
    p.forcedCase = forcedCase(pattern);
    p.kind = patternKind(pattern);
    p.sections = splitSections(pattern);
    // Done for any unnamed pattern, since one with only literals may still be used for a number,
    // depending on the value.
    for (const QString& section : p.sections) {
        p.numberSections.push_back(parseNumberSection(section));
    }
    return *cache.insert(pattern, std::move(p));
}

std::optional<QString> formatNumber(const std::optional<double>& value, const ParsedPattern& pattern)
{
    const std::vector<QString>& sections = pattern.sections;
    const auto& toks = pattern.numberSections;
    if (!value) {
        // Null shows only through a fourth section, formatted as zero; with fewer sections the
        // result is empty text.
        if (sections.size() >= 4) {
            return formatNumberSection(0, toks[3], false);
        }
        return QString();
    }
    const double v = *value;
    // -5 with 0;(0) prints as (5). With "0;" the second section is empty, so the first is used
    // with a minus: -5.
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        return formatNumberSection(v, toks[1], false);
    }
    if (v == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        return formatNumberSection(v, toks[2], false);
    }
    // An empty first section, as in ;(0), shows values that no other section takes as a general
    // number.
    if (sections[0].isEmpty()) {
        return generalNumber(v);
    }
    return formatNumberSection(v, toks[0], true);
}

// ---- dates ----

void appendTwo(QString& out, int n)
{
    out += QChar(u'0' + (n / 10) % 10);
    out += QChar(u'0' + n % 10);
}

QString two(int n)
{
    QString s;
    appendTwo(s, n);
    return s;
}

QString formatDate(const Moment& dt, const QString& s)
{
    const QDate d = dt.date;
    const QTime t = dt.time;
    // A separate pass comes first because the mark may stand behind the hour: in hh:nn am/pm the
    // hour is written before the mark is reached.
    bool twelveHour = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            i = end < 0 ? s.size() : end;
        } else if (s.at(i) == u'\\') {
            ++i;
        } else if (startsWithCI(s, i, QLatin1String("am/pm")) || startsWithCI(s, i, QLatin1String("a/p")) ||
                   startsWithCI(s, i, QLatin1String("ampm"))) {
            twelveHour = true;
            break;
        }
    }
    const bool pm = t.hour() >= 12;
    int hour = t.hour();
    if (twelveHour) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }

    QString out;
    bool afterHour = false; // an m right after an h means minutes
    auto runLength = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < s.size() && s.at(j).toLower() == c) {
            ++j;
        }
        return j - i;
    };
    // Each branch moves i to the last character it used, and the loop steps past it. Literals,
    // colons and slashes leave afterHour alone, so the m in h:m still means minutes, while in
    // yyyy/mm hh:mm the first mm is the month and the second the minutes.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const QChar lc = c.toLower();
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            out += s.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 < s.size()) {
                out += s.at(++i);
            }
            continue;
        }
        if (c == u'/') {
            out += QLatin1Char('/');
            continue;
        }
        if (c == u'<' || c == u'>') {
            continue;
        }
        if (c == u':') {
            out += QLatin1Char(':');
            continue;
        }
        if (startsWithCI(s, i, QLatin1String("am/pm"))) {
            // The first letter of the mark sets its case: AM/PM gives PM, am/pm gives pm.
            const bool upper = s.at(i).isUpper();
            const QString mark = pm ? QStringLiteral("PM") : QStringLiteral("AM");
            out += upper ? mark : mark.toLower();
            i += 4;
            afterHour = false;
            continue;
        }
        if (startsWithCI(s, i, QLatin1String("a/p"))) {
            const bool upper = s.at(i).isUpper();
            const QString mark = pm ? QStringLiteral("P") : QStringLiteral("A");
            out += upper ? mark : mark.toLower();
            i += 2;
            afterHour = false;
            continue;
        }
        if (startsWithCI(s, i, QLatin1String("ampm"))) {
            // The office's own morning and afternoon marks, where the pattern asks for the regional ones.
            out += pm ? QStringLiteral("下午") : QStringLiteral("上午");
            i += 3;
            afterHour = false;
            continue;
        }
        const qsizetype run = runLength(i, lc);
        bool token = true;
        switch (lc.unicode()) {
        case u'c':
            out += generalDate(dt);
            break;
        case u'd':
            if (run == 1) {
                out += QString::number(d.day());
            } else if (run == 2) {
                out += two(d.day());
            } else if (run == 3) {
                out += QString::fromLatin1(kDayNames[d.dayOfWeek() - 1]).left(3);
            } else if (run == 4) {
                out += QString::fromLatin1(kDayNames[d.dayOfWeek() - 1]);
            } else if (run == 5) {
                out += shortDate(d);
            } else {
                out += QStringLiteral("%1, %2 %3, %4")
                           .arg(QString::fromLatin1(kDayNames[d.dayOfWeek() - 1]),
                                QString::fromLatin1(kMonthNames[d.month() - 1]))
                           .arg(d.day())
                           .arg(d.year());
            }
            // At most six letters belong to one token. A seventh d is read as a new token and adds
            // the day number.
            i += std::min<qsizetype>(run, 6) - 1;
            break;
        case u'w':
            if (run >= 2) {
                // Week of the year, the week holding 1 January being week 1, weeks starting on Sunday.
                const QDate jan1(d.year(), 1, 1);
                // The offset is the number of days in week 1 before 1 January. In 2024, which
                // began on a Monday, it is 1, so Sunday 7 January gives (7 - 1 + 1) / 7 + 1 = week
                // 2.
                const int offset = jan1.dayOfWeek() % 7; // Sunday 0
                out += QString::number((d.dayOfYear() - 1 + offset) / 7 + 1);
                i += 1;
            } else {
                // Sunday is 1 and Saturday 7, unlike QDate, where Sunday is 7.
                out += QString::number(d.dayOfWeek() % 7 + 1);
            }
            break;
        case u'q':
            out += QString::number((d.month() - 1) / 3 + 1);
            break;
        case u'y':
            if (run >= 4) {
                out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
                i += run - 1;
            } else if (run >= 2) {
                // Two letters are used up, so yyy prints the two-digit year followed by the day of
                // the year for the third y.
                out += two(d.year() % 100);
                i += 1;
            } else {
                out += QString::number(d.dayOfYear());
            }
            break;
        case u'm':
            // Three or more letters mean the month's name even right after an hour, since minutes
            // have no such form.
            if (afterHour && run <= 2) {
                out += run == 2 ? two(t.minute()) : QString::number(t.minute());
            } else if (run == 1) {
                out += QString::number(d.month());
            } else if (run == 2) {
                out += two(d.month());
            } else if (run == 3) {
                out += QString::fromLatin1(kMonthNames[d.month() - 1]).left(3);
            } else {
                out += QString::fromLatin1(kMonthNames[d.month() - 1]);
            }
            i += std::min<qsizetype>(run, 4) - 1;
            afterHour = false;
            // Skips the common reset at the loop's end, as afterHour is already settled here; the
            // h case must skip it to keep its true.
            continue;
        case u'h':
            out += run >= 2 ? two(hour) : QString::number(hour);
            i += std::min<qsizetype>(run, 2) - 1;
            afterHour = true;
            continue;
        case u'n':
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            i += std::min<qsizetype>(run, 2) - 1;
            break;
        case u's':
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
            i += std::min<qsizetype>(run, 2) - 1;
            break;
        case u't':
            if (run >= 5) {
                out += longTime(t);
                i += 4;
            } else {
                token = false;
            }
            break;
        default:
            token = false;
            break;
        }
        if (!token) {
            // Only one character is copied, so the rest of a run of unknown letters comes round
            // again singly.
            out += c;
            continue;
        }
        afterHour = false;
    }
    return out;
}

// ---- text ----

QString formatText(const QString& value, const QString& s)
{
    struct Tok
    {
        bool placeholder = false;
        bool space = false; // @ shows a space when no character is left
        QString literal;
    };
    std::vector<Tok> toks;
    bool lower = false;
    bool upper = false;
    bool leftToRight = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            toks.push_back({false, false, s.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < s.size()) {
                toks.push_back({false, false, QString(s.at(++i))});
            }
        } else if (c == u'@') {
            toks.push_back({true, true, {}});
        } else if (c == u'&') {
            toks.push_back({true, false, {}});
        } else if (c == u'<') {
            // The later mark wins, as each one clears the other.
            lower = true;
            upper = false;
        } else if (c == u'>') {
            upper = true;
            lower = false;
        } else if (c == u'!') {
            leftToRight = true;
        } else {
            toks.push_back({false, false, QString(c)});
        }
    }
    // Only the value changes case; literals of the pattern stay as written.
    QString text = lower ? value.toLower() : upper ? value.toUpper() : value;
    qsizetype places = 0;
    for (const Tok& t : toks) {
        places += t.placeholder ? 1 : 0;
    }
    // Without placeholders the value follows the literals, so a pattern of just ">" prints ab as
    // AB.
    if (places == 0) {
        QString out;
        for (const Tok& t : toks) {
            out += t.literal;
        }
        return out + text;
    }
    // The characters each placeholder takes; characters beyond the placeholders are kept, at the side the
    // filling starts from the other end.
    std::vector<QString> fill(static_cast<size_t>(places), QString());
    const qsizetype len = text.size();
    QString extra;
    // Filling from the left, !@-@ shows abcd as a-bcd. From the right, @-@ shows it as abc-d.
    if (leftToRight) {
        for (qsizetype k = 0; k < places; ++k) {
            fill[size_t(k)] = k < len ? QString(text.at(k)) : QString();
        }
        if (len > places) {
            extra = text.mid(places);
        }
    } else {
        for (qsizetype k = 0; k < places; ++k) {
            // A short value gives negative positions for the leftmost placeholders, which stay
            // empty: ab with @@@ prints with a space in front.
            const qsizetype from = len - places + k;
            fill[size_t(k)] = from >= 0 ? QString(text.at(from)) : QString();
        }
        if (len > places) {
            extra = text.left(len - places);
        }
    }
    QString out;
    qsizetype k = 0;
    for (const Tok& t : toks) {
        if (!t.placeholder) {
            out += t.literal;
            continue;
        }
        if (!leftToRight && k == 0) {
            out += extra;
        }
        const QString& ch = fill[size_t(k)];
        out += ch.isEmpty() ? (t.space ? QStringLiteral(" ") : QString()) : ch;
        ++k;
        if (leftToRight && k == places) {
            out += extra;
        }
    }
    return out;
}

} // namespace

QString VarFormat(const QVariant& value, const QString& pattern)
{
    const bool isNull = !value.isValid() || value.isNull();
    if (pattern.isEmpty()) {
        return isNull ? QString() : generalText(value);
    }
    // A reference into the cache; it holds to the end of this call because nothing below parses
    // another pattern, apart from the named case, which copies first.
    const ParsedPattern& parsedPattern = parsed(pattern);
    switch (parsedPattern.named) {
    case Named::None:
        break;
    case Named::Custom: {
        // A copy: formatting with the name's own pattern may refill the cache.
        const QString own = parsedPattern.namedPattern;
        // Goes one level deep, since none of the table's patterns is itself a name.
        return VarFormat(value, own);
    }
    case Named::GeneralDate: {
        if (isNull) {
            return {};
        }
        const std::optional<Moment> dt = toDate(value);
        return dt && dt->isValid() ? generalDate(*dt) : generalText(value);
    }
    case Named::GeneralNumber:
    case Named::YesNo:
    case Named::TrueFalse:
    case Named::OnOff: {
        if (isNull) {
            return {};
        }
        const std::optional<double> n = toNumber(value);
        // Text that is no number, such as a word, comes out unchanged and not as No, False or Off.
        if (!n) {
            return generalText(value);
        }
        const bool yes = *n != 0;
        switch (parsedPattern.named) {
        case Named::YesNo:
            return yes ? QStringLiteral("Yes") : QStringLiteral("No");
        case Named::TrueFalse:
            return yes ? QStringLiteral("True") : QStringLiteral("False");
        case Named::OnOff:
            return yes ? QStringLiteral("On") : QStringLiteral("Off");
        default:
            return generalNumber(*n);
        }
    }
    }
    const std::vector<QString>& sections = parsedPattern.sections;
    Kind kind = parsedPattern.kind;
    if (kind == Kind::None) {
        // Only literals: numbers take the number rules (sections, sign), everything else the text rules.
        kind =
            (!isNull && value.typeId() != QMetaType::QString && toNumber(value)) ? Kind::Number : Kind::Text;
    }
    switch (kind) {
    case Kind::Number: {
        if (isNull) {
            return formatNumber(std::nullopt, parsedPattern).value_or(QString());
        }
        const std::optional<double> n = toNumber(value);
        if (!n) {
            return generalText(value);
        }
        // A value that overflows on the way (a pattern of many "%") shows as its own text.
        const std::optional<QString> out = formatNumber(n, parsedPattern);
        // The case is applied to the finished text, so literals change with it, as does the E of
        // an exponent.
        return out ? applyCase(*out, parsedPattern.forcedCase) : generalText(value);
    }
    case Kind::Date: {
        if (isNull) {
            return {};
        }
        const std::optional<Moment> dt = toDate(value);
        // Covers values without a date and day counts outside the range of fromSerial.
        if (!dt || !dt->isValid()) {
            return generalText(value);
        }
        // Dates use the first section; any others are ignored.
        return applyCase(formatDate(*dt, sections[0]), parsedPattern.forcedCase);
    }
    case Kind::Text:
    case Kind::None: {
        const QString text = isNull ? QString() : generalText(value);
        // Null and empty text are treated alike: with @;none both print none.
        if (text.isEmpty() && sections.size() >= 2) {
            return formatText(text, sections[1]);
        }
        return formatText(text, sections[0]);
    }
    }
    return generalText(value);
}
