/*
 * Checks the rules by which input fields filter keys, convert dates and numbers, measure text,
 * look up stations and word their error messages. The tests are table-driven: a list of inputs
 * with expected results is run through one function, and the failing input or case name is printed
 * with the assertion. The date functions take today's date as an argument, so their results do not
 * hang on the clock. Only the lookup and validation tests build a TestEnv, each its own, because
 * they need its station and train data. The functions build on one another's results: a station
 * code refused as typed in one test may be accepted in another that ignores case.
 */
#include "ui/modUI.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

using modUI::FieldKind;

namespace {

TEST(ModUiDates, FormatDate)
{
    struct Case
    {
        const char* name;
        // Only the year varies between cases; the loop passes June 1 of it as today.
        int year; // of today
        QString text;
        bool ok;
        QString out;
    };
    // With separators, a short year stays in this century if that lies within five years of today,
    // otherwise 1911 is added: in 2008, 03 is 2003 (five away), but 02 is six away and becomes 2 +
    // 1911 = 2013. Six digits without separators follow another rule, so in 2026 the text 970315
    // gives 2097 while 97.03.15 gives 2008. In seven digits the first three are the year of the
    // Republic: 1151218 is 115 + 1911 = 2026.
    const std::vector<Case> cases = {
        {"2008: 97.03.15 is a year of the Republic", 2008, "97.03.15", true, "2008/03/15"},
        {"2008: 97/03/15", 2008, "97/03/15", true, "2008/03/15"},
        {"2008: 970315", 2008, "970315", true, "2008/03/15"},
        {"2008: 080315", 2008, "080315", true, "2008/03/15"},
        {"2008: 20080315", 2008, "20080315", true, "2008/03/15"},
        {"2008: 2008/02/30 is no day", 2008, "2008/02/30", false, ""},
        {"2008: 2008/3/5 gets its zeros", 2008, " 2008-3-5 ", true, "2008/03/05"},
        {"2008: 2008.02.29 leap day", 2008, "2008.02.29", true, "2008/02/29"},
        {"2008: 2007/02/29 is no day", 2008, "2007/02/29", false, ""},
        {"2008: 2008/13/01 is no month", 2008, "2008/13/01", false, ""},
        {"2008: 03/03/04 is 2003, within five years", 2008, "03/03/04", true, "2003/03/04"},
        {"2008: 02/03/04 is 2002, read as a year of the Republic", 2008, "02/03/04", true, "2013/03/04"},
        {"2008: 20080230 is no day", 2008, "20080230", false, ""},
        {"2008: 9703150 is no day of the year 970 of the Republic", 2008, "9703150", false, ""},
        {"2008: two parts", 2008, "97.3", false, ""},
        {"2008: four parts", 2008, "2008/1/2/3", false, ""},
        {"2008: letters", 2008, "abc", false, ""},
        {"2008: empty", 2008, "", false, ""},
        {"2008: separators only", 2008, "//", false, ""},
        {"2008: a signed number", 2008, "-970315", false, ""},
        {"2026: 97.03.15", 2026, "97.03.15", true, "2008/03/15"},
        {"2026: 970315 reads as 2097", 2026, "970315", true, "2097/03/15"},
        {"2026: 080315", 2026, "080315", true, "2008/03/15"},
        {"2026: 20080315", 2026, "20080315", true, "2008/03/15"},
        {"2026: 2008/02/30 is no day", 2026, "2008/02/30", false, ""},
        {"2026: 115.12.18, this year of the Republic", 2026, "115.12.18", true, "2026/12/18"},
        {"2026: 2026/12/18", 2026, "2026/12/18", true, "2026/12/18"},
        {"2026: 21.12.18 is within five years", 2026, "21.12.18", true, "2021/12/18"},
        {"2026: 15.12.18 is read as a year of the Republic", 2026, "15.12.18", true, "2026/12/18"},
        {"2026: 140315 reads as 2014", 2026, "140315", true, "2014/03/15"},
        {"2026: 1151218, this year of the Republic in seven digits", 2026, "1151218", true, "2026/12/18"},
        {"2026: 0970315, a year of the Republic under 100 in seven digits", 2026, "0970315", true,
         "2008/03/15"},
        {"2026: 1151318 has no month 13", 2026, "1151318", false, ""},
        {"2026: 261225 reads as 2026", 2026, "261225", true, "2026/12/25"},
    };
    for (const Case& c : cases) {
        // A marker that no conversion can produce, so a write to the output shows even when the
        // call reports failure.
        QString out = QStringLiteral("unchanged");
        EXPECT_EQ(modUI::funFormatDate(c.text, out, QDate(c.year, 6, 1)), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.name;
        } else {
            // A refused text must leave the caller's string alone, so a caller may pass the same
            // variable it wants to keep.
            EXPECT_EQ(out, QStringLiteral("unchanged")) << c.name;
        }
    }
}

TEST(ModUiDates, PlatformReaderNeedsSeparators)
{
    // This reader is stricter than funFormatDate: it wants three parts with separators, so 970315
    // is refused here though funFormatDate takes it. A year of four digits starting 00, a month of
    // three digits and full-width digits are refused too.
    const std::vector<std::pair<QString, bool>> cases = {
        {"2008/3/15", true},
        {"97/03/15", true},
        {"97.03.15", true},
        {"2008-03-15", true},
        {"970315", false},
        {"20080315", false},
        {"", false},
        {"2008/3", false},
        {"0097/03/15", false},
        {"2008/003/15", false},
        {"２００８/3/15", false},
    };
    for (const auto& [text, reads] : cases) {
        // Only the return value is checked; what the date holds afterwards is not part of this
        // test.
        QDate d;
        EXPECT_EQ(modUI::ReadsAsDate(text, d), reads) << text.toStdString();
    }
}

TEST(ModUiNumbers, LeadingNumber)
{
    // Reading stops at the first character that cannot continue the number, and text that starts
    // with none gives 0. Halves round to the even neighbour, so 12.5 gives 12 and 13.5 gives 14.
    // Values beyond 32 bits are held at the nearest limit instead of wrapping. The lowest limit is
    // written as a subtraction because 2147483648 does not fit a 32-bit int.
    const std::vector<std::pair<QString, qint32>> cases = {
        {"97/03/15", 97},
        {"2008-3-15", 2008},
        {"211", 211},
        {"", 0},
        {"abc", 0},
        {"x5", 0},
        {"5a", 5},
        {" 97", 97},
        {"-5", -5},
        {"12.5", 12},
        {"13.5", 14},
        {"0097", 97},
        {"1e3", 1000},
        {"99999999999", 2147483647},
        {"99999999999/1", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(modUI::funLeadingNumber(text), value) << text.toStdString();
    }
}

TEST(ModUiLength, Big5)
{
    // This character lies outside the basic plane, so a QString stores it as two UTF-16 units,
    // which must not be separated when text is cut.
    const QString emoji = QString::fromUcs4(U"\U0001F686");
    struct Case
    {
        QString text;
        int bytes;
        // A limit in Big5 bytes, not in characters.
        int max;
        QString left;
    };
    // A Chinese character counts two bytes and is kept whole or dropped: AB嵐谷嵐 cut to 5 keeps AB嵐,
    // 4 bytes, since the next character would make 6. The emoji counts two as well, one for each
    // unit, so A, emoji and B make 4. Cut to 2, only A remains, although half of the pair would
    // fit.
    const std::vector<Case> cases = {
        {"A001", 4, 4, "A001"},
        {"A0011234", 8, 4, "A001"},
        {QStringLiteral("嵐谷"), 4, 3, QStringLiteral("嵐")},
        {QStringLiteral("AB嵐谷嵐"), 8, 5, QStringLiteral("AB嵐")},
        {QStringLiteral("嵐谷嵐谷嵐"), 10, 8, QStringLiteral("嵐谷嵐谷")},
        {QStringLiteral("A") + emoji + QStringLiteral("B"), 4, 2, QStringLiteral("A")},
        {QStringLiteral("A") + emoji + QStringLiteral("B"), 4, 3, QStringLiteral("A") + emoji},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modUI::Big5Length(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(modUI::Big5Left(c.text, c.max), c.left) << c.text.toStdString();
    }
}

TEST(ModUiKeys, FilterByKind)
{
    struct Case
    {
        FieldKind kind;
        const char* typed;
        const char* kept;
    };
    // The filter judges single keys, not the finished text. An amount may therefore still hold a
    // point or a minus sign here, which ValidateMessage refuses later.
    const std::vector<Case> cases = {
        {FieldKind::CodeText, "aZ9-%'", "AZ9-%'"},
        {FieldKind::Date, "0123456789-./a:", "0123456789-./"},
        {FieldKind::StationID, "aA09:;<'%_-.", "AA09:;"},
        {FieldKind::TrainNumber, "21a-.5/", "21-.5"},
        {FieldKind::SignedNumber, "-1.5ea/", "-1.5"},
        {FieldKind::UnsignedNumber, "12-.a", "12"},
        {FieldKind::Amount, "1,000.-x", "1000.-"},
    };
    for (const Case& c : cases) {
        QString kept;
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            // The result is the character to insert, possibly changed to upper case; 0 means the
            // key is dropped.
            if (const ushort k = modUI::FilterKeyChar(c.kind, ch.unicode())) {
                kept += QChar(k);
            }
        }
        EXPECT_EQ(kept, QString::fromUtf8(c.kept)) << int(c.kind) << " " << c.typed;
    }
    // Control characters pass every filter; letters are upper-cased only below kind 40.
    for (FieldKind kind :
         {FieldKind::Date, FieldKind::StationID, FieldKind::UnsignedNumber, FieldKind::Amount}) {
        for (ushort control : {ushort(1), ushort(8), ushort(13), ushort(22), ushort(31)}) {
            EXPECT_EQ(modUI::FilterKeyChar(kind, control), control) << int(kind);
        }
    }
    // The values 45 and 39 lie on either side of the limit of 40, so the same letter stays small
    // in one and becomes a capital in the other.
    EXPECT_EQ(modUI::FilterKeyChar(FieldKind(45), 'a'), ushort('a'));
    EXPECT_EQ(modUI::FilterKeyChar(FieldKind(39), 'a'), ushort('A'));
    // 0x5D50 is 嵐, which the station filter drops even though the station lookup finds names
    // containing it.
    EXPECT_EQ(modUI::FilterKeyChar(FieldKind::StationID, QChar(0x5D50).unicode()), 0);
    // Station codes here have four characters, such as A001. Train numbers vary in length, such as
    // 5 and 211, so they get 0.
    EXPECT_EQ(modUI::funAutoNextLength(FieldKind::StationID), 4);
    EXPECT_EQ(modUI::funAutoNextLength(FieldKind::TrainNumber), 0);
}

TEST(ModUiLookups, StationList)
{
    TestEnv env;
    struct Case
    {
        QString text;
        // Only the start of the result is compared, which also fixes its order; the row count
        // covers the rest.
        QStringList firstCodes;
        int rows;
    };
    // The text is trimmed and matched against the start of the code or against the name; blank
    // text lists all 19 stations, 17 under A0 and 2 under B. Case matters, so a0 finds nothing.
    // The characters % and _ stand for themselves, and a quote stays part of the searched text.
    const std::vector<Case> cases = {
        {"", {"A001", "A002"}, 19},
        {"  ", {"A001", "A002"}, 19},
        {"A0", {"A001", "A002"}, 17},
        {"A01", {"A010", "A011"}, 8},
        {" B ", {"B001", "B002"}, 2},
        {QStringLiteral("雲"), {"A007", "A017"}, 2},
        {QStringLiteral("嵐谷"), {"A001"}, 1},
        {"A001", {"A001"}, 1},
        {"%", {}, 0},
        {"A_0", {}, 0},
        {"A0' OR '1'='1", {}, 0},
        {"a0", {}, 0},
    };
    for (const Case& c : cases) {
        const modUI::LookupCommand cmd = modUI::GetLookupCommandText(FieldKind::StationID, c.text);
        // An empty command has no SQL to run, so the test stops here instead of passing it to the
        // query.
        ASSERT_FALSE(cmd.isEmpty());
        Query q(env.db(), cmd.sql, cmd.params);
        QStringList codes;
        while (q.next()) {
            codes << q.value(0).toString();
        }
        EXPECT_EQ(codes.size(), c.rows) << c.text.toStdString();
        EXPECT_EQ(codes.mid(0, c.firstCodes.size()), c.firstCodes) << c.text.toStdString();
    }
    // Kinds without a lookup list return an empty command, which callers can test with isEmpty.
    for (FieldKind kind : {FieldKind::FreeText, FieldKind::Date, FieldKind::TrainNumber, FieldKind::Amount}) {
        EXPECT_TRUE(modUI::GetLookupCommandText(kind, QStringLiteral("A0")).isEmpty()) << int(kind);
    }
}

TEST(ModUiLookups, KnownValues)
{
    TestEnv env;
    struct Case
    {
        FieldKind kind;
        QString text;
        bool known;
    };
    // The whole code must match exactly: a prefix, a small letter or a trailing space makes it
    // unknown. Train 211 is not known here although ValidateMessage accepts it, because train
    // numbers have no lookup list.
    const std::vector<Case> cases = {
        {FieldKind::StationID, "A001", true},   {FieldKind::StationID, "B002", true},
        {FieldKind::StationID, "", false},      {FieldKind::StationID, "A0", false},
        {FieldKind::StationID, "a001", false},  {FieldKind::StationID, "A001 ", false},
        {FieldKind::TrainNumber, "211", false}, {FieldKind::Date, "2026/12/18", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modUI::IsLookupValue(env.ctx(), c.text, c.kind), c.known) << c.text.toStdString();
    }
}

TEST(ModUiChecks, ValidateMessages)
{
    TestEnv env;
    const QDate today(2008, 6, 1);
    struct Case
    {
        FieldKind kind;
        QString text;
        // An empty message means that the text is accepted.
        QString message;
    };
    // Station a001 passes although IsLookupValue refuses it, as case is ignored here. Train
    // numbers are compared as text, so 5 is found but 05 and 5. are not. An amount may have blanks
    // around it but no point, so even 12.0 is refused. An empty date passes, and signed numbers
    // such as -- are not examined.
    const std::vector<Case> cases = {
        {FieldKind::Date, "", ""},
        {FieldKind::Date, "97.03.15", ""},
        {FieldKind::Date, "2008/02/30",
         QStringLiteral(
             "日期格式不正確\r\n\r\n您輸入的格式為：[2008/02/30]\r\n正確的格式應為：[yyyy/mm/dd]")},
        {FieldKind::StationID, "A001", ""},
        {FieldKind::StationID, "a001", ""},
        {FieldKind::StationID, "A0", QStringLiteral("車站代碼不正確\r\n\r\n查無此[ A0 ]車站代碼")},
        {FieldKind::StationID, "A%_'", QStringLiteral("車站代碼不正確\r\n\r\n查無此[ A%_' ]車站代碼")},
        {FieldKind::TrainNumber, "211", ""},
        {FieldKind::TrainNumber, "5", ""},
        {FieldKind::TrainNumber, "1", QStringLiteral("車次編號不正確\r\n\r\n查無此[ 1 ]車次編號")},
        {FieldKind::TrainNumber, "05", QStringLiteral("車次編號不正確\r\n\r\n查無此[ 05 ]車次編號")},
        {FieldKind::TrainNumber, "5.", QStringLiteral("車次編號不正確\r\n\r\n查無此[ 5. ]車次編號")},
        {FieldKind::SignedNumber, "--", ""},
        {FieldKind::Amount, "500", ""},
        {FieldKind::Amount, " 500 ", ""},
        {FieldKind::Amount, "-1.5",
         QStringLiteral("金額格式不正確\r\n\r\n您輸入的金額為：[-1.5]\r\n金額應為不含正負號及小數點的整數")},
        {FieldKind::Amount, "12.0",
         QStringLiteral("金額格式不正確\r\n\r\n您輸入的金額為：[12.0]\r\n金額應為不含正負號及小數點的整數")},
        {FieldKind::CodeText, "'; DROP", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modUI::ValidateMessage(env.ctx(), c.kind, c.text, today), c.message)
            << c.text.toStdString();
    }
    // ValidateMessage only returns its text; showing it is left to the caller.
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST(ModUiChecks, TextOnLeaving)
{
    const QDate today(2008, 6, 1);
    struct Case
    {
        FieldKind kind;
        QString text;
        QString left;
    };
    // Dates that can be read take the yyyy/mm/dd form, and an invalid one stays as typed, which
    // lets the error message quote it. Station and train codes become upper case. CodeText stays
    // as it is on leaving, because its capitals are made key by key in FilterKeyChar.
    const std::vector<Case> cases = {
        {FieldKind::Date, "97.03.15", "2008/03/15"},
        {FieldKind::Date, "970315", "2008/03/15"},
        {FieldKind::Date, "2008/02/30", "2008/02/30"},
        {FieldKind::Date, "", ""},
        {FieldKind::StationID, "a001", "A001"},
        {FieldKind::TrainNumber, "21a", "21A"},
        {FieldKind::CodeText, "abc", "abc"},
        {FieldKind::FreeText, "abc", "abc"},
        {FieldKind::Amount, "1.5", "1.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modUI::LostFocusText(c.kind, c.text, today), c.left) << c.text.toStdString();
    }
    // The message quotes the whole text, not the part that Big5Left would keep, together with the
    // limit.
    EXPECT_EQ(modUI::LengthMessage(QStringLiteral("A0011234"), 4),
              QStringLiteral("欄位資料超過限制長度\r\n\r\n欄位文字：A0011234\r\n限制長度：4"));
}

} // namespace
