/*
 * Holds the rules for what a field of each kind may contain, apart from any widget. Typed
 * characters go through FilterKeyChar one at a time, and ValidateMessage then judges the whole
 * text, where an empty message means accepted. LostFocusText gives the form in which an accepted
 * text stays. Both rely on funFormatDate for dates, and station codes are checked against the
 * database, so that check needs the AppContext. The date rules depend on the current year, which
 * callers can pass in as today.
 */
#include "ui/modUI.h"

#include "core/Clock.h"
#include "data/modDB.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace modUI {

qint16 intLastTextLength = 0;
bool bolSkipChange = false;

namespace {

// Only the ASCII digits count; QChar::isDigit would also accept full-width and other scripts'
// digits.
bool isDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

// An empty text is refused, so a date such as "2024//5" fails on its middle part.
bool allDigits(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!isDigit(c.unicode())) {
            return false;
        }
    }
    return true;
}

bool isDateSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

const QString kStationByCode =
    QStringLiteral(R"(SELECT "車站代碼" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");

} // namespace

// Returns the character to insert, or 0 to refuse it. It sees one character without its
// surroundings, so "1-2." passes for a number kind; the order of characters is not checked here.
ushort FilterKeyChar(FieldKind kind, ushort keyAscii)
{
    if (keyAscii == 0) {
        return 0;
    }
    const qint16 code = qint16(kind);
    // The capitals come before the tests below, so a kind numbered under 40 is judged on the
    // raised letter.
    if (code < 40) {
        const QChar upper = QChar(keyAscii).toUpper();
        keyAscii = upper.unicode();
    }
    // Control characters pass untouched: Backspace, Enter, Tab, and Delete, which arrives as 127.
    if (QChar(keyAscii).category() == QChar::Other_Control) {
        return keyAscii;
    }
    const bool digit = isDigit(keyAscii);
    switch (kind) {
    case FieldKind::Date:
        return (digit || keyAscii == '-' || keyAscii == '.' || keyAscii == '/') ? keyAscii : 0;
    case FieldKind::StationID:
        // Letters A to Z and the characters "0" to ";" in code order: the digits, ":" and ";".
        return ((keyAscii >= 'A' && keyAscii <= 'Z') || (keyAscii >= '0' && keyAscii <= ';')) ? keyAscii : 0;
    case FieldKind::TrainNumber:
    case FieldKind::SignedNumber:
    case FieldKind::Amount:
        return (digit || keyAscii == '-' || keyAscii == '.') ? keyAscii : 0;
    case FieldKind::UnsignedNumber:
        return digit ? keyAscii : 0;
    default:
        return keyAscii;
    }
}

qint16 funAutoNextLength(FieldKind kind)
{
    return kind == FieldKind::StationID ? 4 : 0;
}

// Counts without converting: one byte for ASCII and two for anything else, whether or not Big5 has
// the character. "車站A1" gives 2 + 2 + 1 + 1 = 6.
int Big5Length(const QString& text)
{
    int bytes = 0;
    for (const char32_t c : text.toUcs4()) {
        bytes += c < 0x80 ? 1 : 2;
    }
    return bytes;
}

// Cuts by the same widths as Big5Length and never inside a character. "車站A" held to 3 bytes gives
// "車", since the second character would make 4; the shorter "A" after it is not tried. A limit of
// 0 or less gives an empty text.
QString Big5Left(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character of two bytes, so both halves are kept or dropped
        // together.
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const int width = text.at(end).unicode() < 0x80 ? 1 : 2;
        if (bytes + width > maxBytes) {
            break;
        }
        bytes += width;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// Accepts three groups of digits, in the order year, month, day, and leaves date untouched when it
// returns false.
bool ReadsAsDate(const QString& text, QDate& date)
{
    const QString t = text.trimmed();
    QList<QStringView> parts;
    qsizetype start = 0;
    // Runs one step past the end, so that the last group is stored too; the size is tested first
    // to keep t.at within the text.
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || isDateSeparator(t.at(i))) {
            parts << QStringView(t).mid(start, i - start);
            start = i + 1;
        }
    }
    if (parts.size() != 3) {
        return false;
    }
    for (const QStringView& p : parts) {
        if (!allDigits(p)) {
            return false;
        }
    }
    if (parts[0].size() > 4 || parts[1].size() > 2 || parts[2].size() > 2) {
        return false;
    }
    int year = parts[0].toInt();
    switch (parts[0].size()) {
    case 1:
    case 2:
        // "29" becomes 2029 and "30" becomes 1930.
        year += year < 30 ? 2000 : 1900;
        break;
    case 3:
        // A year of three digits can only be a year of the Republic, as this year (115) is written.
        year += 1911;
        break;
    default:
        // Four digits must be a full year, so "0115" is refused and not read as 115.
        if (year < 1000) {
            return false;
        }
        break;
    }
    // QDate refuses days the calendar lacks, such as 2024/2/30.
    const QDate d(year, parts[1].toInt(), parts[2].toInt());
    if (!d.isValid()) {
        return false;
    }
    date = d;
    return true;
}

// Tries a text with separators first, then a bare run of 6, 7 or 8 digits, told apart by its
// length. On failure out keeps its value.
bool funFormatDate(const QString& text, QString& out, const QDate& today)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('.'), QLatin1Char('/'));
    QDate date;
    if (ReadsAsDate(t, date)) {
        // A two-digit year of the Republic (97 for 2008) is read as 1997: eleven years more give it.
        if (funLeadingNumber(t) < 100 && date.year() < today.year() - 5) {
            // With today in 2026, "97/5/1" reads as 1997, which is before 2021, and becomes
            // 2008/05/01; "24/5/1" reads as 2024 and stays.
            date = date.addYears(11);
        }
        out = dateText(date);
        return true;
    }
    if (!allDigits(t)) {
        return false;
    }
    QString composed;
    if (t.size() == 6) {
        // Read first as a year of the Republic. If that lies too far back, the 89 added makes 2000
        // in all: with today in 2026, "240501" gives 1935, which is before 2020, and so becomes
        // 2024/05/01.
        int year = t.left(2).toInt() + 1911;
        if (year < today.year() - 6) {
            year += 89;
        }
        composed =
            QStringLiteral("%1/%2/%3").arg(year, 4, 10, QLatin1Char('0')).arg(t.mid(2, 2), t.mid(4, 2));
    } else if (t.size() == 7) {
        // A year of the Republic in three digits (1151225): as "115/12/25", never a two-digit year.
        composed = t.left(3) + QLatin1Char('/') + t.mid(3, 2) + QLatin1Char('/') + t.mid(5, 2);
    } else if (t.size() == 8) {
        composed = t.left(4) + QLatin1Char('/') + t.mid(4, 2) + QLatin1Char('/') + t.mid(6, 2);
    } else {
        return false;
    }
    // Cutting the digits apart proves nothing about the date, so "20240230" is still refused here.
    if (!ReadsAsDate(composed, date)) {
        return false;
    }
    out = dateText(date);
    return true;
}

bool funFormatDate(const QString& text, QString& out)
{
    return funFormatDate(text, out, SystemClock().today());
}

// A numeric text is rounded to a whole number; otherwise the digits at the start count, so
// "97/5/1" gives 97 and "abc" gives 0. Results beyond the qint32 range stop at its ends.
qint32 funLeadingNumber(const QString& text)
{
    constexpr qint64 top = std::numeric_limits<qint32>::max();
    constexpr qint64 bottom = std::numeric_limits<qint32>::min();
    if (modDB::IsNumeric(QVariant(text))) {
        const double value = std::nearbyint(text.trimmed().toDouble());
        // Tested while still a double, because converting a value outside the range to qint32 is
        // undefined.
        if (value >= double(top)) {
            return qint32(top);
        }
        if (value <= double(bottom)) {
            return qint32(bottom);
        }
        return qint32(value);
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (!isDigit(c.unicode())) {
            break;
        }
        // Capped at each digit, so a long run of digits cannot overflow the 64-bit value either.
        value = std::min<qint64>(top, value * 10 + (c.unicode() - '0'));
    }
    return qint32(value);
}

// An empty text is no lookup value and costs no query.
bool IsLookupValue(AppContext& ctx, const QString& text, FieldKind kind)
{
    if (kind != FieldKind::StationID || text.isEmpty()) {
        return false;
    }
    return !modDB::GetStatementValue(ctx, kStationByCode, {text}).isEmpty();
}

// Builds the query and bound values for a list of stations whose code or name begins with the
// text; a blank text lists them all. Other kinds get an empty command. The code is the first
// column and the name the second.
LookupCommand GetLookupCommandText(FieldKind kind, const QString& text)
{
    if (kind != FieldKind::StationID) {
        return {};
    }
    const QString prefix = text.trimmed();
    if (prefix.isEmpty()) {
        return {QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" ORDER BY "車站代碼")"),
                {}};
    }
    // A prefix match as a range, so that "%", "_" or quotes in the text are plain characters.
    const QString successor = modDB::PrefixSuccessor(prefix);
    // No text bounds this prefix from above, so only the lower bound is left.
    if (successor.isEmpty()) {
        return {QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表"
            WHERE "車站代碼" >= ? OR "車站名稱" >= ? ORDER BY "車站代碼")"),
                {prefix, prefix}};
    }
    // The values are bound by position: the code's two bounds first, then the name's.
    return {QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表"
        WHERE ("車站代碼" >= ? AND "車站代碼" < ?) OR ("車站名稱" >= ? AND "車站名稱" < ?) ORDER BY "車站代碼")"),
            {prefix, successor, prefix, successor}};
}

// An empty text is accepted for every kind, so a required field has to be checked elsewhere. Kinds
// without a case here are accepted as they are.
QString ValidateMessage(AppContext& ctx, FieldKind kind, const QString& text, const QDate& today)
{
    if (text.isEmpty()) {
        return {};
    }
    switch (kind) {
    case FieldKind::Date: {
        QString formatted;
        if (funFormatDate(text, formatted, today)) {
            return {};
        }
        return QStringLiteral("日期格式不正確\r\n\r\n您輸入的格式為：[") + text +
               QStringLiteral("]\r\n正確的格式應為：[yyyy/mm/dd]");
    }
    case FieldKind::StationID:
        // Checked as it will stand once left: leaving the field upper-cases it.
        if (IsLookupValue(ctx, text.toUpper(), kind)) {
            return {};
        }
        return QStringLiteral("車站代碼不正確\r\n\r\n查無此[ ") + text + QStringLiteral(" ]車站代碼");
    case FieldKind::TrainNumber:
        // Compared exactly as typed, so a surrounding space is enough to refuse a number.
        if (text == QLatin1String("5") || text == QLatin1String("6") || text == QLatin1String("211") ||
            text == QLatin1String("214")) {
            return {};
        }
        return QStringLiteral("車次編號不正確\r\n\r\n查無此[ ") + text + QStringLiteral(" ]車次編號");
    case FieldKind::Amount:
        // Money is counted in whole units: no sign, no decimals.
        if (allDigits(QStringView(text).trimmed())) {
            return {};
        }
        return QStringLiteral("金額格式不正確\r\n\r\n您輸入的金額為：[") + text +
               QStringLiteral("]\r\n金額應為不含正負號及小數點的整數");
    default:
        return {};
    }
}

// Gives the text its final form and returns a date it cannot read unchanged. A formatted date
// comes out the same when passed in again, as its four-digit year skips the two-digit rules.
QString LostFocusText(FieldKind kind, const QString& text, const QDate& today)
{
    if (text.isEmpty()) {
        return text;
    }
    switch (kind) {
    case FieldKind::Date: {
        QString formatted;
        return funFormatDate(text, formatted, today) ? formatted : text;
    }
    case FieldKind::StationID:
    case FieldKind::TrainNumber:
        return text.toUpper();
    default:
        return text;
    }
}

// The cut counts UTF-16 units, while maxLength is printed just as it was passed. A text exactly at
// the display limit is shown whole, without the ellipsis.
QString LengthMessage(const QString& text, int maxLength)
{
    // A long paste is shown by its beginning, so the box stays within the screen.
    const QString shown =
        text.size() > LengthMessageTextLimit ? text.left(LengthMessageTextLimit) + QStringLiteral("…") : text;
    return QStringLiteral("欄位資料超過限制長度\r\n\r\n欄位文字：") + shown +
           QStringLiteral("\r\n限制長度：") + QString::number(maxLength);
}

} // namespace modUI
