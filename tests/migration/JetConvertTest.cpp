/*
 * Checks the conversions that turn values as Jet stores them (text bytes, day-count dates, scaled
 * currency, floating numbers) into the program's own values. They are called directly with literal
 * input, so no database file is needed. A value with no counterpart must be reported, by the ok
 * flag or an empty optional, and not replaced by a near one.
 */
#include "OldOffice.h"

#include "migration/JetConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list) {
        b.append(char(v));
    }
    return b;
}

TEST(JetConvert, DecodesStoredTexts)
{
    struct Case
    {
        const char* name;
        QByteArray raw;
        QString text;
        bool ok;
    };
    // Text is UTF-16LE unless it opens with ff fe; then each byte is one character, and a zero
    // byte switches between one-byte and two-byte units. In "No.嘉義5" the first 00 makes 09 56 a9
    // 7f two units, and the second returns to single bytes for the 5.
    const Case cases[] = {
        {"UTF-16LE", bytes({0x09, 0x56, 0xa9, 0x7f}), QStringLiteral("嘉義"), true},
        {"compressed ASCII", bytes({0xff, 0xfe, 'A', '0', '0', '1'}), QStringLiteral("A001"), true},
        {"compressed, switching to two-byte units and back",
         bytes({0xff, 0xfe, 'N', 'o', '.', 0x00, 0x09, 0x56, 0xa9, 0x7f, 0x00, '5'}),
         QStringLiteral("No.嘉義5"), true},
        {"character beyond the BMP", bytes({0x42, 0xd8, 0xb7, 0xdf, 0xce, 0x91}), QStringLiteral("𠮷野"),
         true},
        {"Latin-1 compressed", bytes({0xff, 0xfe, 0xc4, 0xe4}), QStringLiteral("Ää"), true},
        {"lone high surrogate", bytes({0x42, 0xd8, 0x41, 0x00}), QString(), false},
        {"lone low surrogate", bytes({0xb7, 0xdf}), QString(), false},
        {"odd trailing byte", bytes({0x41, 0x00, 0x42}), QString(), false},
        {"empty", QByteArray(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the wrong answer, so a decodeText that does not set ok fails the case.
        bool ok = !c.ok;
        const QString text = jetconvert::decodeText(c.raw, &ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(JetConvert, OleDatesBecomeWholeSecondMoments)
{
    struct Case
    {
        const char* name;
        double ole;
        const char* moment; // empty: not a date Jet can hold
    };
    // The whole part counts days from 1899-12-30 and the fraction's size is the time of day,
    // whatever the sign: -1.25 is day -1 plus a quarter day, 06:00 on the 29th, not 18:00 on the
    // 28th.
    const Case cases[] = {
        {"day zero", 0.0, "1899-12-30 00:00:00"},
        {"the day before, 06:00 (sign on day and time)", -1.25, "1899-12-29 06:00:00"},
        {"a sale at 23:59:59", 39800.0 + 86399.0 / 86400.0, "2008-12-18 23:59:59"},
        {"half a second short of midnight rounds into the next day", 39800.0 + 86399.6 / 86400.0,
         "2008-12-19 00:00:00"},
        {"last second Jet holds", 2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
        {"first day Jet holds", -657434.0, "0100-01-01 00:00:00"},
        {"after 9999", 2958466.0, ""},
        {"before year 100", -657435.0, ""},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = jetconvert::oleDateToMoment(c.ole);
        if (*c.moment == '\0') {
            EXPECT_FALSE(m.has_value());
        } else {
            ASSERT_TRUE(m.has_value());
            EXPECT_EQ(m->text(true), QString::fromLatin1(c.moment));
        }
    }
}

TEST(JetConvert, CurrencyIsWholeOnlyWhenItHasNoFraction)
{
    struct Case
    {
        qint64 scaled;
        std::optional<qint64> whole;
        const char* text;
    };
    // Currency is an integer of ten-thousandths, so 1205000 is 120.5. The smallest qint64 is a
    // case because its magnitude does not fit a qint64 and cannot be had by negating it.
    const Case cases[] = {
        {1200000, 120, "120"},
        {1205000, std::nullopt, "120.5"},
        {-10000, -1, "-1"},
        {1, std::nullopt, "0.0001"},
        {std::numeric_limits<qint64>::min(), std::nullopt, "-922337203685477.5808"},
        {std::numeric_limits<qint64>::max(), std::nullopt, "922337203685477.5807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jetconvert::moneyToWhole(c.scaled), c.whole);
        EXPECT_EQ(jetconvert::moneyText(c.scaled), QString::fromLatin1(c.text));
    }
}

TEST(JetConvert, FloatingValuesAreWholeOnlyWhenExact)
{
    EXPECT_EQ(jetconvert::realToWhole(80.0), 80);
    EXPECT_EQ(jetconvert::realToWhole(-3.0), -3);
    EXPECT_FALSE(jetconvert::realToWhole(80.5).has_value());
    // This is 2^63, one more than the largest qint64; casting it would be undefined.
    EXPECT_FALSE(jetconvert::realToWhole(9223372036854775808.0).has_value());
    EXPECT_FALSE(jetconvert::realToWhole(std::numeric_limits<double>::infinity()).has_value());
}

TEST(JetConvert, SingleLengthsKeepTheDecimalTheyWereTypedAs)
{
    // Widening float(0.1) to double gives 0.100000001..., so a plain cast would fail this exact
    // comparison.
    for (double typed : {0.1, 2.5, 10.3, 61.05, 70.35, 297.0}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(jetconvert::singleToDecimal(float(typed)), typed);
    }
}

} // namespace
