/*
 * Runs tables of inputs and expected results through the designer's number helpers: reading a
 * number from the front of a text, rounding to a 16-bit integer, and turning a single-precision
 * length into its shortest decimal. Out-of-range rounding must throw, and the error text has to
 * name the field and both limits.
 */
#include "designer/Values.h"
#include "core/QrlError.h"

#include <gtest/gtest.h>

namespace {

TEST(Values, ValReadsTheLeadingNumber)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},          {"-", 0},        {"abc", 0}, {".", 0},     {"12.5", 12.5},
        {"12.5mm", 12.5}, {" -3.5", -3.5}, {"+2", 2},  {".5", 0.5},  {"-.25", -0.25},
        {"1e3", 1000},    {"1e", 1},       {"3-4", 3}, {"0012", 12},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(designer::Val(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(Values, RoundIntegerRoundsHalvesToEven)
{
    const struct
    {
        double value;
        int rounded;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {2.49, 2}, {-0.6, -1}, {32767, 32767}};
    for (const auto& c : cases) {
        EXPECT_EQ(designer::RoundInteger(c.value), c.rounded) << c.value;
    }
    // -32768.6 rounds to -32769, one below the range, so the two calls cover an overflow at either
    // end.
    EXPECT_THROW(designer::RoundInteger(40000), QrlError);
    EXPECT_THROW(designer::RoundInteger(-32768.6), QrlError);
    try {
        designer::RoundInteger(40000, QStringLiteral("字體大小"));
        ADD_FAILURE() << "not refused";
    } catch (const QrlError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(),
                  QStringLiteral("欄位「字體大小」的值 40000 超出整數可容納的範圍（-32768 至 32767）"));
    }
}

TEST(Values, SingleTextIsTheShortestPointDecimal)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{12.5f, "12.5"}, {3, "3"},     {120, "120"}, {0.1f, "0.1"},
                 {76.3f, "76.3"}, {-0.0f, "0"}, {-5, "-5"},   {1e10f, "10000000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(designer::SingleText(c.value).toStdString(), c.text);
    }
    // 76.3f widened to double is 76.30000305175781, so this exact comparison would fail if the
    // value were merely widened.
    EXPECT_EQ(designer::SingleValue(76.3f), 76.3);
}

} // namespace
