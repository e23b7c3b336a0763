/*
 * Checks VarFormat against tables of a value, a pattern and the exact text expected. The tests
 * hand their tables to one helper, which compares row by row and goes on after a mismatch, so a
 * single run shows the wrong rows together. The tables are grouped by kind of pattern, from dates,
 * numbers and texts to named formats and values out of range. No state passes between the tests;
 * what matters in a row is the type of its value, since a date and a text holding one can give
 * different results.
 */
#include "printing/VarFormat.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// One row of a table. The value keeps its own type: with an empty pattern a QDate gives
// 2026/12/18, while the text 2026-12-20 comes back unchanged. A default QVariant stands for null.
struct Case
{
    const char* name;
    QVariant value;
    QString pattern;
    QString expected;
};

void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Compared as std::string because googletest prints that as readable text on a mismatch.
        // The row's name and pattern go with the message, since a failure in any row is reported
        // at this same place.
        EXPECT_EQ(VarFormat(c.value, c.pattern).toStdString(), c.expected.toStdString())
            << c.name << " — pattern " << c.pattern.toStdString();
    }
}

// Month, day, minute and second have a single digit, so padded and bare forms differ (03 against
// 3), and the afternoon hour tells a 24-hour clock from a 12-hour one (14 against 2).
const QDateTime kMoment(QDate(2026, 3, 7), QTime(14, 5, 9));
// Half past midnight is hour 0, which a 12-hour clock must show as 12.
const QDateTime kMorning(QDate(2026, 12, 20), QTime(0, 30, 0));

// The letter m is the month unless an hour came before it, and then the minute, so the formatter
// has to remember what it has already read: "m h\h m" gives 3, 14h and 5.
TEST(VarFormat, DatesAndTimes)
{
    // The week and day numbers can be worked by hand. 7 March 2026 is day 31 + 28 + 7 = 66. The
    // year starts on a Thursday and weeks on Sunday, so week 1 is only 1 to 3 January, week 2
    // starts on the 4th and week 10 on 1 March. A number counts days from 30 December 1899 as day
    // 0, which puts 46000 at 9 December 2025.
    check({
        {"year, month, day with separators", kMoment, QStringLiteral("yyyy/mm/dd"),
         QStringLiteral("2026/03/07")},
        {"short year, bare month and day", kMoment, QStringLiteral("yy-m-d"), QStringLiteral("26-3-7")},
        {"month names", kMoment, QStringLiteral("mmm mmmm"), QStringLiteral("Mar March")},
        {"day names", kMoment, QStringLiteral("ddd dddd"), QStringLiteral("Sat Saturday")},
        {"short and long date", kMoment, QStringLiteral("ddddd|dddddd"),
         QStringLiteral("2026/03/07|Saturday, March 7, 2026")},
        {"hours, minutes with n and after h, seconds", kMoment, QStringLiteral("hh:nn:ss h:m:s hh:mm"),
         QStringLiteral("14:05:09 14:5:9 14:05")},
        {"m before the hour is the month, after it the minute", kMoment, QStringLiteral("m h\\h m"),
         QStringLiteral("3 14h 5")},
        {"AM/PM gives a 12-hour clock", kMoment, QStringLiteral("h:nn AM/PM"), QStringLiteral("2:05 PM")},
        {"am/pm in lower case", kMorning, QStringLiteral("hh:nn am/pm"), QStringLiteral("12:30 am")},
        {"A/P", kMoment, QStringLiteral("h A/P"), QStringLiteral("2 P")},
        {"a/p", kMorning, QStringLiteral("h a/p"), QStringLiteral("12 a")},
        {"AMPM gives the regional marks", kMoment, QStringLiteral("hAMPM"), QStringLiteral("2下午")},
        {"long time", kMoment, QStringLiteral("ttttt"), QStringLiteral("14:05:09")},
        {"c: date and time", kMoment, QStringLiteral("c"), QStringLiteral("2026/03/07 14:05:09")},
        {"c: midnight shows the date only", QDate(2026, 3, 7), QStringLiteral("c"),
         QStringLiteral("2026/03/07")},
        {"weekday number, week, quarter, day of year", kMoment, QStringLiteral("w ww q y"),
         QStringLiteral("7 10 1 66")},
        {"quoted literal and backslash escapes", kMoment, QStringLiteral("yyyy\"年\"m\\月d\\d"),
         QStringLiteral("2026年3月7d")},
        {"text that reads as an ISO date", QStringLiteral("2026-12-20"), QStringLiteral("yyyy/mm/dd"),
         QStringLiteral("2026/12/20")},
        {"text that reads as a moment", QStringLiteral("2026-12-18 09:07:00"),
         QStringLiteral("yyyy/mm/dd hh:nn"), QStringLiteral("2026/12/18 09:07")},
        {"text with slashes", QStringLiteral("2026/1/5"), QStringLiteral("dd.mm.yyyy"),
         QStringLiteral("05.01.2026")},
        {"a number reads as a day count", 46000, QStringLiteral("yyyy/mm/dd"), QStringLiteral("2025/12/09")},
        {"text that is no date stays as it is", QStringLiteral("(不對號)"), QStringLiteral("yyyy/mm/dd"),
         QStringLiteral("(不對號)")},
    });
}

// Semicolons split a pattern into sections for positive, negative, zero and null values. The
// negative section brings its own sign, so -5 with "0;(0)" gives (5); when it is empty the first
// section is used and the minus returns. Null without a fourth section gives empty text, not zero.
TEST(VarFormat, Numbers)
{
    // Rounding goes by the decimal digits as written: 1.005 is stored slightly below that value,
    // yet must give 1.01. The sign is judged after rounding, so -0.001 becomes 0.00. A comma right
    // before the point or the end divides by a thousand, 1234567 to 1234.567 and then 1,235, while
    // one between placeholders groups digits. Rounding can also add a digit: 99999 has the
    // mantissa 9.9999, which rounds to 10.0 and must be shifted to give 1.0E+5.
    check({
        {"thousands", 1234567, QStringLiteral("###,###,##0"), QStringLiteral("1,234,567")},
        {"thousands of zero", 0, QStringLiteral("###,###,##0"), QStringLiteral("0")},
        {"thousands of a small amount", 120, QStringLiteral("###,###,##0"), QStringLiteral("120")},
        {"negative amount", -4500, QStringLiteral("###,###,##0"), QStringLiteral("-4,500")},
        {"leading zeros", 7, QStringLiteral("000"), QStringLiteral("007")},
        {"more digits than placeholders", 12345, QStringLiteral("00"), QStringLiteral("12345")},
        {"# shows no zero", 0, QStringLiteral("#"), QString()},
        {"decimals rounded half away from zero", 2.345, QStringLiteral("0.00"), QStringLiteral("2.35")},
        {"decimals as written, not as stored", 1.005, QStringLiteral("0.00"), QStringLiteral("1.01")},
        {"a carry into a new digit", 9.999, QStringLiteral("0.00"), QStringLiteral("10.00")},
        {"# decimals drop trailing zeros", 2.5, QStringLiteral("0.##"), QStringLiteral("2.5")},
        {"# decimals keep the point", 5, QStringLiteral("#.##"), QStringLiteral("5.")},
        {"no whole digit", 0.5, QStringLiteral("#.00"), QStringLiteral(".50")},
        {"whole number rounded", 2.5, QStringLiteral("0"), QStringLiteral("3")},
        {"percent", 0.256, QStringLiteral("0.0%"), QStringLiteral("25.6%")},
        {"comma before the point scales by a thousand", 1234567, QStringLiteral("#,##0,"),
         QStringLiteral("1,235")},
        {"two commas scale by a million", 25000000, QStringLiteral("0,,"), QStringLiteral("25")},
        {"E+", 12345, QStringLiteral("0.00E+00"), QStringLiteral("1.23E+04")},
        {"E- shows only a negative exponent", 12345, QStringLiteral("0.0E-0"), QStringLiteral("1.2E4")},
        {"E- with a small number", 0.00123, QStringLiteral("0.0e-00"), QStringLiteral("1.2e-03")},
        {"E+ with a carry", 99999, QStringLiteral("0.0E+0"), QStringLiteral("1.0E+5")},
        {"quoted literal before and after", 211, QStringLiteral("\"車次 \"0\" 次\""),
         QStringLiteral("車次 211 次")},
        {"escaped literal", 3, QStringLiteral("0\\車"), QStringLiteral("3車")},
        {"plain literal characters", 42, QStringLiteral("$ (0)"), QStringLiteral("$ (42)")},
        {"literal inside the digits", 1234, QStringLiteral("00-00"), QStringLiteral("12-34")},
        {"the demo fare", 1250, QStringLiteral("\"NT$ \"#,##0"), QStringLiteral("NT$ 1,250")},
        {"two sections: negative", -5, QStringLiteral("0;(0)"), QStringLiteral("(5)")},
        {"two sections: positive", 5, QStringLiteral("0;(0)"), QStringLiteral("5")},
        {"three sections: zero", 0, QStringLiteral("0;(0);\"nil\""), QStringLiteral("nil")},
        {"an empty negative section uses the first", -5, QStringLiteral("0;;\"nil\""), QStringLiteral("-5")},
        {"four sections: null", QVariant(), QStringLiteral("0;(0);\"nil\";\"none\""), QStringLiteral("none")},
        {"null without a fourth section", QVariant(), QStringLiteral("0.00"), QString()},
        {"rounded to zero carries no sign", -0.001, QStringLiteral("0.00"), QStringLiteral("0.00")},
        {"text that reads as a number", QStringLiteral("1250"), QStringLiteral("#,##0"),
         QStringLiteral("1,250")},
        {"text with thousands and spaces", QStringLiteral(" 1,234.5 "), QStringLiteral("0.0"),
         QStringLiteral("1234.5")},
        {"text that is no number stays as it is", QStringLiteral("(不對號)"), QStringLiteral("0\"號\""),
         QStringLiteral("(不對號)")},
        {"empty text stays empty", QString(), QStringLiteral("0\"號\""), QString()},
        {"yes reads as -1", true, QStringLiteral("0"), QStringLiteral("-1")},
        {"only literals, for a number", 9, QStringLiteral("\"-\""), QStringLiteral("-")},
    });
}

TEST(VarFormat, Texts)
{
    // Characters beyond the placeholders are kept, not cut. With ! the surplus goes before the
    // literal that follows the last placeholder, so abcdef with "!@@@-" gives abcdef-. A number is
    // turned into its text first and then padded like any other, 42 to two spaces and 42.
    check({
        {"@ fills from the right, a space when short", QStringLiteral("ab"), QStringLiteral("@@@@"),
         QStringLiteral("  ab")},
        {"& fills from the right, nothing when short", QStringLiteral("ab"), QStringLiteral("&&&&"),
         QStringLiteral("ab")},
        {"! fills from the left", QStringLiteral("ab"), QStringLiteral("!@@@@"), QStringLiteral("ab  ")},
        {"literals between placeholders", QStringLiteral("A001"), QStringLiteral("@@-@@"),
         QStringLiteral("A0-01")},
        {"extra characters are kept", QStringLiteral("abcdef"), QStringLiteral("@@@"),
         QStringLiteral("abcdef")},
        {"extra characters kept at the right with !", QStringLiteral("abcdef"), QStringLiteral("!@@@-"),
         QStringLiteral("abcdef-")},
        {"< lower case", QStringLiteral("QRL Ticket"), QStringLiteral("<"), QStringLiteral("qrl ticket")},
        {"> upper case", QStringLiteral("Lanyu"), QStringLiteral(">@@@@@"), QStringLiteral("LANYU")},
        {"the second section is for empty text", QString(), QStringLiteral("@;\"(none)\""),
         QStringLiteral("(none)")},
        {"a number as text", 42, QStringLiteral("@@@@"), QStringLiteral("  42")},
        {"quoted literal", QStringLiteral("5"), QStringLiteral("\"No.\"@"), QStringLiteral("No.5")},
    });
}

TEST(VarFormat, EmptyPatternAndGeneralForms)
{
    // Without a pattern the value's plain form is used: a date alone shows no time, and a very
    // large number switches to an exponent. Text passes through untouched, so an ISO date keeps
    // its dashes here, although a date pattern would read it as a date.
    check({
        {"text unchanged", QStringLiteral("翠嶺號"), QString(), QStringLiteral("翠嶺號")},
        {"whole number", 120, QString(), QStringLiteral("120")},
        {"fraction", 2.5, QString(), QStringLiteral("2.5")},
        {"large number", 1e20, QString(), QStringLiteral("1E+20")},
        {"date", QDate(2026, 12, 18), QString(), QStringLiteral("2026/12/18")},
        {"moment", kMoment, QString(), QStringLiteral("2026/03/07 14:05:09")},
        {"null", QVariant(), QString(), QString()},
        {"null with a date pattern", QVariant(), QStringLiteral("yyyy"), QString()},
        {"ISO text is not rewritten without a pattern", QStringLiteral("2026-12-20"), QString(),
         QStringLiteral("2026-12-20")},
    });
}

// Cases from the formatting function's public description of named and user-defined formats,
// with the office's regional settings where a named format depends on them.
TEST(VarFormat, NamedFormats)
{
    // A 12-hour format must turn this hour into 17 - 12 = 5, and a format without seconds must
    // drop the 23.
    const QDateTime evening(QDate(2026, 12, 20), QTime(17, 4, 23));
    // Names are matched without regard to case. Currency puts the minus before NT$ and converts
    // text holding a number first. Percent multiplies by 100, so 5 gives 500.00%. Pairs such as
    // Yes/No ask only whether the value is zero, so -1 and 3 both take the first word. Medium Date
    // has an English month name, while Long Date and Medium Time use the regional form.
    check({
        {"General Number has no grouping", 5459.4, QStringLiteral("General Number"),
         QStringLiteral("5459.4")},
        {"Currency", 1250, QStringLiteral("Currency"), QStringLiteral("NT$1,250.00")},
        {"Currency of a negative amount", -1234.5, QStringLiteral("currency"),
         QStringLiteral("-NT$1,234.50")},
        {"Currency of a fare read as text", QStringLiteral("450"), QStringLiteral("Currency"),
         QStringLiteral("NT$450.00")},
        {"Fixed", 5459.4, QStringLiteral("Fixed"), QStringLiteral("5459.40")},
        {"Fixed below one", 0.5, QStringLiteral("FIXED"), QStringLiteral("0.50")},
        {"Standard", 5459.4, QStringLiteral("Standard"), QStringLiteral("5,459.40")},
        {"Percent", 5, QStringLiteral("Percent"), QStringLiteral("500.00%")},
        {"Scientific", 5459.4, QStringLiteral("Scientific"), QStringLiteral("5.46E+03")},
        {"Scientific of a small number", 0.000123, QStringLiteral("Scientific"), QStringLiteral("1.23E-04")},
        {"Yes/No of zero", 0, QStringLiteral("Yes/No"), QStringLiteral("No")},
        {"Yes/No of a stored yes", -1, QStringLiteral("yes/no"), QStringLiteral("Yes")},
        {"True/False", 0, QStringLiteral("True/False"), QStringLiteral("False")},
        {"On/Off", 3, QStringLiteral("On/Off"), QStringLiteral("On")},
        {"Yes/No of text that is no number", QStringLiteral("翠嶺號"), QStringLiteral("Yes/No"),
         QStringLiteral("翠嶺號")},
        {"General Date", evening, QStringLiteral("General Date"), QStringLiteral("2026/12/20 17:04:23")},
        {"General Date of a date", QDate(2026, 12, 20), QStringLiteral("General Date"),
         QStringLiteral("2026/12/20")},
        {"Long Date", QDate(2026, 12, 20), QStringLiteral("Long Date"), QStringLiteral("2026年12月20日")},
        {"Medium Date", QDate(2026, 12, 20), QStringLiteral("Medium Date"), QStringLiteral("20-Dec-26")},
        {"Short Date", evening, QStringLiteral("Short Date"), QStringLiteral("2026/12/20")},
        {"Long Time", evening, QStringLiteral("Long Time"), QStringLiteral("17:04:23")},
        {"Medium Time", evening, QStringLiteral("Medium Time"), QStringLiteral("下午 05:04")},
        {"Short Time", evening, QStringLiteral("short time"), QStringLiteral("17:04")},
        {"Long Date of a stored ISO date", QStringLiteral("2026-12-18"), QStringLiteral("Long Date"),
         QStringLiteral("2026年12月18日")},
        {"a named format of a null value", QVariant(), QStringLiteral("Currency"), QString()},
    });
}

// The marks < and > act on the whole result wherever they stand, including letters the pattern
// adds: 255 with "0.0e+0>" has the mantissa 2.55, rounds to 2.6 and shows E for the e in the
// pattern.
TEST(VarFormat, UserDefinedForms)
{
    const QDate christmasEve(2026, 12, 24); // a Thursday
    // The year starts on a Thursday, four days into a Sunday week, so for 31 December, day 365,
    // (365 - 1 + 4) / 7 gives 52 full weeks passed and the date is in week 53; the next day is
    // week 1 again. A number pattern turns a date in text into its day count and a time into a
    // fraction of a day. In scientific form the whole placeholders set the digits before the
    // point: for 12345, ### gives 123E+2 and none gives .1235E+5.
    check({
        {"w: weekday, Sunday first", christmasEve, QStringLiteral("w"), QStringLiteral("5")},
        {"ww: week of the year, 1 January in week 1", christmasEve, QStringLiteral("ww"),
         QStringLiteral("52")},
        {"ww on the last day of a year", QDate(2026, 12, 31), QStringLiteral("ww"), QStringLiteral("53")},
        {"ww on 1 January", QDate(2027, 1, 1), QStringLiteral("ww"), QStringLiteral("1")},
        {"y: day of the year", christmasEve, QStringLiteral("y"), QStringLiteral("358")},
        {"y of a leap year's last day", QDate(2028, 12, 31), QStringLiteral("y"), QStringLiteral("366")},
        {"text holding a date is read as a date", QStringLiteral("2026/12/24"), QStringLiteral("yyyy ww w y"),
         QStringLiteral("2026 52 5 358")},
        {"text holding a date given to a number pattern", QStringLiteral("2026-12-20"), QStringLiteral("0"),
         QStringLiteral("46376")},
        {"text holding a time given to a number pattern", QStringLiteral("12:00"), QStringLiteral("0.00"),
         QStringLiteral("0.50")},
        {"scientific without a whole placeholder", 12345, QStringLiteral(".0000E+0"),
         QStringLiteral(".1235E+5")},
        {"scientific with # before the exponent", 12345, QStringLiteral("###E+0"), QStringLiteral("123E+2")},
        {"scientific with an unsigned exponent", 12345, QStringLiteral("###E0"), QStringLiteral("123E2")},
        {"scientific documented form", 0.5, QStringLiteral("0.00E+00"), QStringLiteral("5.00E-01")},
        {"scientific with E- and a positive exponent", 5, QStringLiteral("0.00E-00"),
         QStringLiteral("5.00E00")},
        {"literals between text placeholders", QStringLiteral("ab"), QStringLiteral("\\x@\\x@"),
         QStringLiteral("xaxb")},
        {"literal after the last text placeholder", QStringLiteral("A017"), QStringLiteral("@@\\-@@\\號"),
         QStringLiteral("A0-17號")},
        {"< at the end of a text pattern", QStringLiteral("HELLO"), QStringLiteral("@@@@@<"),
         QStringLiteral("hello")},
        {"> between text placeholders", QStringLiteral("lanyu"), QStringLiteral("@@>@@@"),
         QStringLiteral("LANYU")},
        {"> before a date pattern", QDate(2026, 12, 20), QStringLiteral(">mmmm dddd"),
         QStringLiteral("DECEMBER SUNDAY")},
        {"< after a date pattern", QDate(2026, 12, 20), QStringLiteral("mmm-dd<"), QStringLiteral("dec-20")},
        {"> in a number pattern", 255, QStringLiteral("0.0e+0>"), QStringLiteral("2.6E+2")},
        {"> alone", QStringLiteral("This is it"), QStringLiteral(">"), QStringLiteral("THIS IS IT")},
    });
}

// Values that leave the formatter's range come back as their own text, and never as garbage.
TEST(VarFormat, Overflow)
{
    // Each percent sign multiplies by 100, so 160 of them ask for a factor of 10 to the power 320,
    // past the largest double at about 1.8E+308. Zero stays finite and still prints the signs.
    const QString manyPercents(160, QLatin1Char('%'));
    // The text 1E238 does read as a number, but as a day count it lies past 31 December 9999,
    // which is day 2958465 and still formats. The last row asks for 400 digits before the
    // exponent: 1e300 would have to be scaled to about 10 to the power 399, which no double holds,
    // whereas 1.7e308 with one whole digit only needs scaling down.
    check({
        {"a number scaled past the largest double", 1, QStringLiteral("0") + manyPercents,
         QStringLiteral("1")},
        {"a text number scaled past the largest double", QStringLiteral("2.5"), manyPercents,
         QStringLiteral("2.5")},
        {"zero stays zero however often it is scaled", 0, QStringLiteral("0") + manyPercents,
         QStringLiteral("0") + manyPercents},
        {"text beyond the last date", QStringLiteral("1E238"), QStringLiteral("yyyy/mm/dd"),
         QStringLiteral("1E238")},
        {"a number beyond the last date", 1e12, QStringLiteral("yyyy/mm/dd"),
         QStringLiteral("1000000000000")},
        {"a number before the first date", -700000, QStringLiteral("Long Date"), QStringLiteral("-700000")},
        {"the last date still formats", 2958465, QStringLiteral("yyyy/mm/dd"), QStringLiteral("9999/12/31")},
        {"the largest double in scientific form", 1.7e308, QStringLiteral("0.00E+000"),
         QStringLiteral("1.70E+308")},
        {"a mantissa too wide to scale", 1e300, QString(400, QLatin1Char('#')) + QStringLiteral("E+0"),
         QStringLiteral("1E+300")},
    });
}

} // namespace
