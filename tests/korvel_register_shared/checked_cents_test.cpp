/*
 * Checks exact cent arithmetic at and around the limits of 64-bit integers. Tables of sums and
 * line amounts, each row with its expected result or none, drive two parameterized tests;
 * subtraction has a plain one. Where a row expects no result, the OrThrow form must throw
 * ArgumentError for the same input, so both forms are held to the same limits.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/checked_cents.h"
#include "support/case_name.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace korvel;

namespace {

constexpr qint64 maxCents = std::numeric_limits<qint64>::max();
constexpr qint64 minCents = std::numeric_limits<qint64>::min();

struct SumCase
{
    const char* name;
    std::vector<qint64> amounts;
    std::optional<qint64> sum;
};

class CheckedCentsSumTest : public testing::TestWithParam<SumCase>
{
};

TEST_P(CheckedCentsSumTest, AddsExactlyOrGivesNothing)
{
    const SumCase& c = GetParam();
    EXPECT_EQ(CheckedCents::sum(c.amounts), c.sum);
    // add and addOrThrow take two amounts, so only rows of that size reach them.
    if (c.amounts.size() == 2) {
        EXPECT_EQ(CheckedCents::add(c.amounts[0], c.amounts[1]), c.sum);
        if (c.sum)
            EXPECT_EQ(CheckedCents::addOrThrow(c.amounts[0], c.amounts[1]), *c.sum);
        else
            EXPECT_THROW(CheckedCents::addOrThrow(c.amounts[0], c.amounts[1]), ArgumentError);
    }
}

// The limit applies at each step, not just to the end result: maxCents + 1 - 1 is refused though
// it would come back to maxCents. No amounts at all give 0, not an empty result.
INSTANTIATE_TEST_SUITE_P(
    Sums, CheckedCentsSumTest,
    testing::Values(SumCase {"Empty", {}, 0}, SumCase {"Small", {1999, 500}, 2499},
                    SumCase {"UpToTheLimit", {maxCents - 1, 1}, maxCents},
                    SumCase {"TwoHugeSales", {9000000000000000000, 9000000000000000000}, std::nullopt},
                    SumCase {"TwoHugeLines", {5000000000000000000, 5000000000000000000}, std::nullopt},
                    SumCase {"PastTheLimitByOne", {maxCents, 1}, std::nullopt},
                    SumCase {"NegativePastTheLimit", {minCents, -1}, std::nullopt},
                    SumCase {"BackUnderTheLimitIsStillRefused", {maxCents, 1, -1}, std::nullopt},
                    SumCase {"MixedSigns", {maxCents, minCents}, -1}),
    test::CaseName());

struct LineCase
{
    const char* name;
    qint64 unitPriceCents;
    double quantity;
    std::optional<qint64> amount;
};

class CheckedCentsLineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(CheckedCentsLineTest, RoundsHalfAwayOrGivesNothing)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(CheckedCents::lineAmount(c.unitPriceCents, c.quantity), c.amount);
    if (c.amount)
        EXPECT_EQ(CheckedCents::lineAmountOrThrow(c.unitPriceCents, c.quantity), *c.amount);
    else
        EXPECT_THROW(CheckedCents::lineAmountOrThrow(c.unitPriceCents, c.quantity), ArgumentError);
}

// 999 × 1.5 = 1498.5 rounds to 1499. 100 × 10^308 is infinite as a double, and NaN compares false
// with every bound, so a check that only looks for values outside the range would let it through.
INSTANTIATE_TEST_SUITE_P(
    Lines, CheckedCentsLineTest,
    testing::Values(LineCase {"HalfCentUp", 999, 1.5, 1499}, LineCase {"Whole", 250, 2, 500},
                    LineCase {"Large", 5000000000000000000, 1, 5000000000000000000},
                    LineCase {"PriceTimesQuantityPastTheLimit", 5000000000000000000, 2, std::nullopt},
                    LineCase {"HugeQuantity", 100, 1e308, std::nullopt},
                    LineCase {"InfiniteQuantity", 100, std::numeric_limits<double>::infinity(), std::nullopt},
                    LineCase {"NotANumber", 100, std::nan(""), std::nullopt}),
    test::CaseName());

TEST(CheckedCentsTest, SubtractsExactlyOrGivesNothing)
{
    EXPECT_EQ(CheckedCents::subtract(1000, 250), 750);
    EXPECT_EQ(CheckedCents::subtract(0, maxCents), -maxCents);
    // The smallest value lies one further from zero than the largest, so 0 - minCents would be
    // maxCents + 1.
    EXPECT_EQ(CheckedCents::subtract(0, minCents), std::nullopt);
    EXPECT_EQ(CheckedCents::subtract(maxCents, -1), std::nullopt);
    EXPECT_THROW(CheckedCents::subtractOrThrow(minCents, 1), ArgumentError);
}

} // namespace
