/*
 * Pins the text form of a double: the fewest digits that still read back as the same number. A
 * table fixes the exact spelling, a second test sends harder values through text and back, and a
 * third covers values that are not finite.
 */
#include "core/catalog/decimal_text.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>

using namespace korvel;

namespace {

struct DecimalCase
{
    double value;
    const char* text;
};

class DecimalTextTest : public testing::TestWithParam<DecimalCase>
{
};

TEST_P(DecimalTextTest, WritesShortestRoundTripText)
{
    EXPECT_EQ(decimalText(GetParam().value), QString::fromLatin1(GetParam().text));
}

// Whole numbers keep a .0, as in 600.0. The exponent form starts at 1e21 and at 1e-7, while 1e20
// and 1e-6 are still written out in full. The last row needs all 17 digits, since fewer would read
// back as 0.3.
INSTANTIATE_TEST_SUITE_P(Values, DecimalTextTest,
                         testing::Values(DecimalCase {600.0, "600.0"}, DecimalCase {1.5, "1.5"},
                                         DecimalCase {-3.0, "-3.0"}, DecimalCase {0.0, "0.0"},
                                         DecimalCase {0.125, "0.125"}, DecimalCase {0.1, "0.1"},
                                         DecimalCase {2.25, "2.25"}, DecimalCase {1e-7, "1e-7"},
                                         DecimalCase {1.5e-7, "1.5e-7"}, DecimalCase {1e-6, "0.000001"},
                                         DecimalCase {1e21, "1e+21"}, DecimalCase {1e20, "100000000000000000000.0"},
                                         DecimalCase {-0.0000011, "-0.0000011"},
                                         DecimalCase {0.30000000000000004, "0.30000000000000004"}));

TEST(DecimalTextTest, ReadsBackAsTheSameNumber)
{
    // The comparison is exact, with no tolerance. The last two values are the smallest positive
    // double and the largest finite one.
    for (double value : {1.0 / 3.0, 123456.789, -2.0000005, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(decimalText(value).toDouble(), value) << decimalText(value).toStdString();
}

TEST(DecimalTextTest, NamesValuesThatAreNotFinite)
{
    // NaN is unequal to itself, so it can be checked by its text but not by reading it back.
    EXPECT_EQ(decimalText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
    EXPECT_EQ(decimalText(-std::numeric_limits<double>::infinity()), QStringLiteral("-Infinity"));
}

} // namespace
