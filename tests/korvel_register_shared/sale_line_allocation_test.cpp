/*
 * Checks how a sale's payable total is rounded for cash and spread over its lines in whole cents.
 * The parameterised cases give the same subtotals, discount and total to both allocators: the
 * displayed amounts add up to total plus discount, the charged amounts to the total itself. The
 * remaining tests call the charge split directly, or cover negative subtotals and the unit price
 * shown for a line.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/sale_line_allocation.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

using Amounts = std::vector<qint64>;

TEST(CashRoundingTest, RoundsToHalfPesos)
{
    // The steps lie off the midpoint: endings up to 30 go down to 00, 31 to 65 go to 50, and 66 or
    // more go up. Negative totals come back unchanged.
    const std::vector<std::pair<qint64, qint64>> cases {
        {1230, 1200}, {1231, 1250}, {1265, 1250}, {1266, 1300}, {1299, 1300}, {1250, 1250}, {1200, 1200},
        {99, 100},    {31, 50},     {0, 0},       {-40, -40},   {-70, -70},
        // A positive total never rounds to nothing.
        {30, 50},     {25, 50},     {1, 50}};
    for (const auto& [cents, rounded] : cases)
        EXPECT_EQ(roundCashTotalCents(cents), rounded) << cents;
}

struct AllocationCase
{
    const char* name;
    Amounts subtotals;
    qint64 discount;
    qint64 total;
    Amounts displayed;
    Amounts charged;
};

void PrintTo(const AllocationCase& c, std::ostream* out)
{
    *out << c.name;
}

class AllocationTest : public testing::TestWithParam<AllocationCase>
{
};

TEST_P(AllocationTest, SpreadsTheTotalOverTheLines)
{
    const AllocationCase& c = GetParam();
    EXPECT_EQ(allocateDisplayedTotals(c.subtotals, c.discount, c.total), c.displayed);
    EXPECT_EQ(allocateSaleLineCharges(c.subtotals, c.discount, c.total), c.charged);
}

// Three lines of 1000 against 2950 leave 50 to take off. In the first row the displayed 1000 and
// 2000 weigh the 2700 charged: 900 and 1800.
INSTANTIATE_TEST_SUITE_P(
    Sales, AllocationTest,
    testing::Values(
        AllocationCase {"ticket discount stays off the lines", {1000, 2000}, 300, 2700, {1000, 2000}, {900, 1800}},
        AllocationCase {"rounded payable total", {1234, 2345}, 0, 3600, {1250, 2350}, {1250, 2350}},
        AllocationCase {
            "tie goes to the first line", {1000, 1000, 1000}, 0, 2950, {950, 1000, 1000}, {950, 1000, 1000}},
        AllocationCase {"rounding alone closes the gap", {1020, 1040}, 0, 2050, {1000, 1050}, {1000, 1050}},
        AllocationCase {"target off the 50-cent grid", {1000, 1000}, 0, 1999, {999, 1000}, {999, 1000}},
        AllocationCase {"no lines", {}, 0, 0, {}, {}}));

TEST(AllocationTest, NegativeSubtotalFallsBackToOneCorrection)
{
    // The subtotals add up to 900, so the missing 50 goes whole to the 1000 line.
    EXPECT_EQ(allocateDisplayedTotals({-100, 1000}, 0, 950), (Amounts {-100, 1050}));
    EXPECT_EQ(allocateDisplayedTotals({-80, 90}, 0, 0), (Amounts {-80, 80}));
}

TEST(AllocationTest, NegativeDisplayedAmountsAreRefused)
{
    try {
        allocateChargedTotals({-1, 5}, 4);
        FAIL() << "expected a refusal";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Los importes no pueden ser negativos."));
    }
    EXPECT_THROW(allocateChargedTotals({1, 5}, -4), ArgumentError);
}

TEST(AllocationTest, ChargesLargestRemaindersFirst)
{
    // Each share of 2/3 rounds down to 0, and the two cents left go to the earliest of the equal
    // remainders.
    EXPECT_EQ(allocateChargedTotals({1, 1, 1}, 2), (Amounts {1, 1, 0}));
    EXPECT_EQ(allocateChargedTotals({0, 0}, 500), (Amounts {500, 0}));
    // Weight times total is about 9e30 here, far past 64 bits, so the split needs wider
    // arithmetic.
    EXPECT_EQ(allocateChargedTotals({3000000000000000LL, 1}, 3000000000000001LL), (Amounts {3000000000000000LL, 1}));
}

TEST(DisplayedUnitPriceTest, PrintsAnExactUnitPriceOrTheFallback)
{
    // 1000 / 2.5 is exactly 400, but 1000 / 3 is not whole, so 350 is shown, as it is for quantity
    // zero.
    EXPECT_EQ(displayedUnitPriceCents(1000, 350, 1.0), 1000);
    EXPECT_EQ(displayedUnitPriceCents(1000, 350, 3.0), 350);
    EXPECT_EQ(displayedUnitPriceCents(1000, 350, 2.5), 400);
    EXPECT_EQ(displayedUnitPriceCents(1000, 350, 0.0), 350);
}

} // namespace
