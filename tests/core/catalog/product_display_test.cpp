/*
 * Pins how a product's name and its numbers are written for display. The first suite joins name,
 * variant, value and unit through ProductDisplayName::displayName. The second sends each number
 * through both formatPresentationValue and formatQuantityValue, so that a row shows where the two
 * agree and where they part.
 */
#include "core/catalog/product_display.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

struct NameCase
{
    const char* label;
    QString name;
    // An absent variant and one made of blanks both count as no variant.
    std::optional<QString> variant;
    std::optional<double> value;
    std::optional<QString> unit;
    QString expected;
};

// GoogleTest finds this overload through the argument's type and uses it in its output; without it
// the struct would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label;
}

class DisplayNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(DisplayNameTest, JoinsNameVariantAndPresentation)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(ProductDisplayName::displayName(c.name, c.variant, c.value, c.unit), c.expected);
}

// Parts are trimmed when they are joined, so " Leche " with 1.5 and " L " gives "Leche 1.5 L".
// With nothing to join, the stored name comes back as it is, outer blanks included. A unit needs a
// value to be shown, but a value can stand without a unit.
INSTANTIATE_TEST_SUITE_P(
    Products, DisplayNameTest,
    testing::Values(NameCase {"variant and presentation", QStringLiteral("Refresco"), QStringLiteral("Cola"), 600.0,
                              QStringLiteral("ml"), QStringLiteral("Refresco Cola 600 ml")},
                    NameCase {"trimmed name and unit", QStringLiteral(" Leche "), std::nullopt, 1.5,
                              QStringLiteral(" L "), QStringLiteral("Leche 1.5 L")},
                    NameCase {"blank variant keeps the stored name", QStringLiteral(" Jabón "), QStringLiteral("   "),
                              std::nullopt, QStringLiteral("g"), QStringLiteral(" Jabón ")},
                    NameCase {"unit without a value is not shown", QStringLiteral("Arroz"), QStringLiteral("Morelos"),
                              std::nullopt, QStringLiteral("kg"), QStringLiteral("Arroz Morelos")},
                    NameCase {"value without a unit", QStringLiteral("Atún"), std::nullopt, 140.0, std::nullopt,
                              QStringLiteral("Atún 140")}));

struct NumberCase
{
    double value;
    const char* presentation;
    const char* quantity;
};

class NumberTextTest : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberTextTest, FormatsPresentationAndQuantity)
{
    EXPECT_EQ(formatPresentationValue(GetParam().value), QString::fromUtf8(GetParam().presentation));
    EXPECT_EQ(formatQuantityValue(GetParam().value), QString::fromUtf8(GetParam().quantity));
}

// Inside this namespace the constant hides the C library function of the same name.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Quantities are rounded to three decimals, presentations are not: 2.3456 stays whole as a
// presentation and becomes 2.346 as a quantity. Ties go away from zero, so 0.0625 gives 0.063 and
// -2.0625 gives -2.063. A result that rounds to zero loses its sign, as -0.0004 does. Beyond
// 999,999,999 in either direction both give the same capped text, even for negative numbers, and
// NaN and infinity give 0.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberTextTest,
                         testing::Values(NumberCase {600.0, "600", "600"}, NumberCase {-2.0, "-2", "-2"},
                                         NumberCase {999999999.0, "999999999", "999999999"},
                                         NumberCase {1.5, "1.5", "1.5"}, NumberCase {0.1, "0.1", "0.1"},
                                         NumberCase {0.0000001, "1e-7", "0"},
                                         NumberCase {1000000000.5, "> 999,999,999", "> 999,999,999"},
                                         NumberCase {-1000000000.0, "> 999,999,999", "> 999,999,999"},
                                         NumberCase {nan, "0", "0"}, NumberCase {inf, "0", "0"},
                                         NumberCase {0.125, "0.125", "0.125"}, NumberCase {2.3456, "2.3456", "2.346"},
                                         NumberCase {1234.5, "1234.5", "1234.5"}, NumberCase {2.0004, "2.0004", "2"},
                                         NumberCase {0.0625, "0.0625", "0.063"}, NumberCase {-1.5, "-1.5", "-1.5"},
                                         NumberCase {3.0, "3", "3"}, NumberCase {-0.0, "0", "0"},
                                         NumberCase {-0.0004, "-0.0004", "0"}, NumberCase {0.9995, "0.9995", "1"},
                                         NumberCase {-2.0625, "-2.0625", "-2.063"}));

} // namespace
