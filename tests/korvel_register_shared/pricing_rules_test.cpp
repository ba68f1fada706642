/*
 * Pins the arithmetic that turns costs, margins and discounts into the amounts a register shows
 * and charges, all in whole cents. A suggested price is computed from cost and margin, rounded to
 * a cent, then optionally rounded to half pesos without falling under the cost. The accepted
 * variant runs the same calculation but answers with no value where the result could not be
 * entered. Stepped margins and weighted stock costs, the rules that supply those inputs, are
 * checked at the end.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/pricing_rules.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto gross = PricingMethod::GrossMargin;
constexpr auto markup = PricingMethod::Markup;

TEST(PricingRulesTest, ValidatesMarginPercents)
{
    // Gross margin is a share of the price, so it must stay under 100; markup is a share of the
    // cost and may pass 100. Zero is valid for both.
    EXPECT_TRUE(isValidMarginPercent(gross, 0));
    EXPECT_TRUE(isValidMarginPercent(gross, 99.99));
    EXPECT_FALSE(isValidMarginPercent(gross, 100));
    EXPECT_TRUE(isValidMarginPercent(markup, 250));
    EXPECT_FALSE(isValidMarginPercent(markup, -1));
    EXPECT_FALSE(isValidMarginPercent(markup, nan));
    EXPECT_FALSE(isValidMarginPercent(markup, std::numeric_limits<double>::infinity()));
    // Judged in the whole basis points prices use: these are 100.00 % there and would give back the cost.
    EXPECT_TRUE(isValidMarginPercent(gross, 99.994));
    EXPECT_FALSE(isValidMarginPercent(gross, 99.995));
    EXPECT_FALSE(isValidMarginPercent(gross, 99.999));
    EXPECT_TRUE(isValidMarginPercent(markup, 99.999));
    // A markup too large for basis points would price everything at $0.00.
    EXPECT_FALSE(isValidMarginPercent(markup, 1e11));
}

TEST(PricingRulesTest, ChargesTheClampedAndRoundedTotal)
{
    const AutoRoundingConfig on;
    // The second field governs the charged total. The first governs suggested and stored prices,
    // which the parameterized tests below switch while this one stays true.
    const AutoRoundingConfig off = on.copyWith(std::nullopt, false);
    EXPECT_EQ(payableTotalCents(1299, 0, on), 1300);
    EXPECT_EQ(payableTotalCents(30, 0, on), 50) << "a positive total never rounds to nothing";
    // A discount larger than the total is clamped to it and charges 0, and a negative discount
    // counts as none, so it cannot raise the total above 1000.
    EXPECT_EQ(payableTotalCents(1000, 1500, on), 0);
    EXPECT_EQ(payableTotalCents(1000, -500, on), 1000);
    EXPECT_EQ(payableTotalCents(1299, 0, off), 1299);
    EXPECT_THROW(payableTotalCents(-1, 0, on), ArgumentError);
}

// Cost and price are in cents, margin in percent; rounding is the first field of
// AutoRoundingConfig.
struct SuggestedCase
{
    qint64 cost;
    PricingMethod method;
    double margin;
    bool rounding;
    qint64 price;
};

class SuggestedPriceTest : public testing::TestWithParam<SuggestedCase>
{
};

TEST_P(SuggestedPriceTest, SuggestsASalePrice)
{
    const SuggestedCase& c = GetParam();
    EXPECT_EQ(suggestedSalePriceForCost(c.cost, c.method, c.margin, AutoRoundingConfig {c.rounding, true}), c.price);
}

// With gross margin 30, a cost of 1000 gives 1000 / 0.70 = 1428.57, so 1429 to the cent, and cash
// rounding takes that down to 1400. A cost of 4999 gives 7141, which goes up to 7150. The cent is
// settled first, and cash rounding works on that result.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestedPriceTest,
    testing::Values(SuggestedCase {1000, markup, 30, true, 1300}, SuggestedCase {1000, gross, 30, false, 1429},
                    SuggestedCase {1000, gross, 30, true, 1400}, SuggestedCase {1000, gross, 0, true, 1000},
                    SuggestedCase {1000, markup, 0, true, 1000}, SuggestedCase {0, gross, 30, true, 0},
                    SuggestedCase {4999, gross, 30, false, 7141}, SuggestedCase {4999, gross, 30, true, 7150},
                    // $35.305 and $81.305 exactly: the cent goes up to .31, which cash rounding takes to .50.
                    SuggestedCase {3070, markup, 15, true, 3550}, SuggestedCase {7070, markup, 15, true, 8150},
                    // Rounding down would sell under the cost (at $0.00 for the smallest costs): it goes up.
                    SuggestedCase {1, markup, 30, true, 50}, SuggestedCase {23, markup, 30, true, 50},
                    SuggestedCase {24, gross, 20, true, 50}, SuggestedCase {1055, markup, 0, true, 1100},
                    SuggestedCase {1010, gross, 0, true, 1050}, SuggestedCase {23, markup, 30, false, 30},
                    // Rounding down that stays at or above the cost is kept.
                    SuggestedCase {1000, markup, 23, true, 1200}, SuggestedCase {1000, markup, 0, true, 1000}));

// A typed price with the cost it must not be rounded under; an empty cost means that it is
// unknown, which differs from a cost of zero.
struct RoundedPriceCase
{
    std::string name;
    qint64 price;
    std::optional<qint64> cost;
    bool rounding;
    qint64 stored;
};

class RoundedSalePriceTest : public testing::TestWithParam<RoundedPriceCase>
{
};

TEST_P(RoundedSalePriceTest, RoundsWithoutGoingUnderTheCost)
{
    const RoundedPriceCase& c = GetParam();
    EXPECT_EQ(roundedSalePriceCents(c.price, c.cost, AutoRoundingConfig {c.rounding, true}), c.stored);
}

// Rounding falls on whole and half pesos, and when it lands under the cost the next step up is
// taken. For 1260 with cost 1255, 1250 is too low, so 1300 is stored. A price typed under the cost
// is not lifted to it: 920 with cost 1000 would round to 900 and becomes 950.
INSTANTIATE_TEST_SUITE_P(Cases, RoundedSalePriceTest,
                         testing::Values(RoundedPriceCase {"DownAboveTheCost", 1230, 1000, true, 1200},
                                         RoundedPriceCase {"DownUnderTheCostGoesToTheHalfPeso", 1230, 1210, true, 1250},
                                         RoundedPriceCase {"HalfPesoUnderTheCostGoesToThePeso", 1260, 1255, true, 1300},
                                         RoundedPriceCase {"UpIsKept", 1266, 1266, true, 1300},
                                         RoundedPriceCase {"BelowTheCostTypedStillRoundsUp", 920, 1000, true, 950},
                                         RoundedPriceCase {"CentavosWithoutCostNeverBecomeFree", 30, std::nullopt, true,
                                                           50},
                                         RoundedPriceCase {"ZeroStaysZero", 0, 10, true, 0},
                                         RoundedPriceCase {"NegativeIsUntouched", -70, std::nullopt, true, -70},
                                         RoundedPriceCase {"OffKeepsThePrice", 1230, 1210, false, 1230}),
                         korvel::test::CaseName());

// An empty price means that no suggestion may be shown.
struct AcceptedPriceCase
{
    const char* name;
    qint64 cost;
    PricingMethod method;
    double margin;
    std::optional<qint64> price;
};

class AcceptedSalePriceTest : public testing::TestWithParam<AcceptedPriceCase>
{
};

// What a screen suggests while a cost is typed: never a throw, never a price beyond the entry bound.
TEST_P(AcceptedSalePriceTest, SuggestsOnlyPricesThatMayBeEntered)
{
    const AcceptedPriceCase& c = GetParam();
    EXPECT_EQ(acceptedSalePriceForCost(c.cost, c.method, c.margin, AutoRoundingConfig {false, false}), c.price);
}

// The 64-bit limit is about 9.22e18. A cost of 8e18 at gross margin 30 would need about 1.14e19,
// and 1e12 with a markup of 1e9 percent about 1e19, so the range must be checked before converting
// to an integer. Rounding is off so that the expected prices are the bare results.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedSalePriceTest,
    testing::Values(AcceptedPriceCase {"Markup", 1000, markup, 30, 1300},
                    AcceptedPriceCase {"GrossMarginNearTheBound", 5'000'000'000'000, gross, 30, 7'142'857'142'857},
                    AcceptedPriceCase {"MarkupPastTheBound", EntryBounds::MaximumAmountCents, markup, 30, std::nullopt},
                    AcceptedPriceCase {"SeventeenDigitPesos", 8'000'000'000'000'000'000, gross, 30, std::nullopt},
                    AcceptedPriceCase {"HugeMarkupPast64Bits", 1'000'000'000'000, markup, 1e9, std::nullopt},
                    AcceptedPriceCase {"InvalidMargin", 1000, gross, 100, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PricingRulesTest, RefusesInvalidMarginsWithTheMethodsMessage)
{
    // Gives an empty text when nothing is thrown, so a margin accepted by mistake fails the
    // comparison with the expected message.
    const auto messageOf = [](PricingMethod method, double margin) {
        try {
            suggestedSalePriceForCost(1000, method, margin, {});
        } catch (const ArgumentError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(gross, 100), QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%."));
    EXPECT_EQ(messageOf(markup, -1), QStringLiteral("El margen sobre costo debe ser un porcentaje positivo o cero."));
    EXPECT_EQ(messageOf(markup, nan), QStringLiteral("El margen sobre costo debe ser un porcentaje positivo o cero."));
}

// The threshold is in pesos and the cost in cents, so 50 means 5000. The lower margin band ends
// just before it: 4999 gets 30 and 5000 gets 20. A default rule is off and hands back the caller's
// margin.
TEST(SteppedMarginTest, ResolvesTheMarginForACost)
{
    const SteppedMarginConfig rule {true, 50, 30, 20};
    EXPECT_EQ(rule.resolveMarginForCost(4999, 10), 30);
    EXPECT_EQ(rule.resolveMarginForCost(5000, 10), 20);
    EXPECT_EQ(SteppedMarginConfig {}.resolveMarginForCost(4999, 10), 10);
}

TEST(SteppedMarginTest, ResolvesTheMarginForASalePrice)
{
    const SteppedMarginConfig rule {true, 50, 30, 20};
    // The cost is unknown here, so each margin is tested against the cost it implies. 7100 × 0.70
    // = 4970 is under 5000, so 30 fits. 6300 fits both, with 4410 under and 5040 over, and 30
    // wins. 7200 × 0.70 = 5040 is no longer under, which leaves 20.
    EXPECT_EQ(rule.resolveMarginForSale(7100, gross, 5), 30);
    EXPECT_EQ(rule.resolveMarginForSale(6300, gross, 5), 30);
    EXPECT_EQ(rule.resolveMarginForSale(7200, gross, 5), 20);
    EXPECT_EQ(rule.resolveMarginForSale(0, gross, 5), 30);
    // With the smaller margin below the threshold some prices fit neither side: 6500 implies 5200
    // at 20 percent and 4550 at 30. The result is then 20, not the caller's 5.
    const SteppedMarginConfig inverted {true, 50, 20, 30};
    EXPECT_EQ(inverted.resolveMarginForSale(6500, gross, 5), 20);
    EXPECT_EQ(inverted.resolveMarginForSale(7500, gross, 5), 30);
    EXPECT_EQ(SteppedMarginConfig {}.resolveMarginForSale(7500, gross, 5), 5);
}

TEST(WeightedInventoryTest, AppliesOnlyToListedCategoriesWhenEnabled)
{
    const WeightedInventorySettings settings {true, {QStringLiteral("c1")}};
    EXPECT_TRUE(settings.appliesTo(QStringLiteral("c1")));
    // A product without a category is never treated as listed.
    EXPECT_FALSE(settings.appliesTo(std::nullopt));
    EXPECT_FALSE(settings.copyWith(std::nullopt, false).appliesTo(QStringLiteral("c1")));
}

TEST(WeightedInventoryTest, AveragesTheCostOverTheStock)
{
    // Each cost weighs as much as its units: (1500 × 10 + 1000 × 5) / 15 = 1333.33, stored as
    // 1333. Stock of zero or less has no weight to give, so the new cost stands alone.
    EXPECT_EQ(weightedCostPriceCents(1500, 1000, 10, 5), 1333);
    EXPECT_EQ(weightedCostPriceCents(1000, 1251, 3, 2), 1100);
    EXPECT_EQ(weightedCostPriceCents(1500, 1000, 0, 5), 1000);
    EXPECT_EQ(weightedCostPriceCents(1500, 1000, -2, 5), 1000);
    EXPECT_EQ(weightedCostPriceCents(std::nullopt, 1000, 10, 5), 1000);
    // A previous cost of zero is a known cost and takes part, giving 5000 / 10 = 500, whereas a
    // missing one above is ignored.
    EXPECT_EQ(weightedCostPriceCents(0, 1000, 5, 5), 500);
}

} // namespace
