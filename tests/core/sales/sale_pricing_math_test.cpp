/*
 * Pins the arithmetic that turns sale modes into quantities, prices and savings, with prices in
 * whole cents. SaleModeMath resolves one mode into a line or into nothing; WholesaleThresholdMath
 * and PromotionMath each pick the best of a list; SaleModeUnitRule decides whether a mode can be
 * sold at the till for a product's unit. All the suites build their modes with the helper mode(),
 * and their tables hold the edge cases: zero, absent, not finite and tied values.
 */
#include "core/sales/promotion_math.h"
#include "core/sales/sale_mode_math.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "core/sales/wholesale_threshold_math.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

using OptD = std::optional<double>;
using OptC = std::optional<qint64>;

// Quantity, price and increment are absent unless given, which differs from zero: several rows
// below check that a zero is treated as none. The id matters just where a test has to tell which
// mode won.
SaleMode mode(const char* type, OptD quantity = {}, OptC price = {}, OptD increment = {}, const char* id = "m")
{
    // The braces zero the plain fields that are not set below, so no case depends on leftover
    // memory.
    SaleMode m {};
    m.id = QString::fromLatin1(id);
    m.productId = QStringLiteral("p");
    m.modeType = QString::fromLatin1(type);
    m.presetQuantity = quantity;
    m.presetPriceCents = price;
    m.allowedIncrement = increment;
    m.active = true;
    return m;
}

struct ModeLineCase
{
    const char* name;
    // Computed while the table is built; the test body merely compares. An empty optional means
    // that the mode gives no line.
    std::optional<SaleModeLine> actual;
    std::optional<SaleModeLine> expected;
};

void PrintTo(const ModeLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaleModeMathTest : public testing::TestWithParam<ModeLineCase>
{
};

TEST_P(SaleModeMathTest, ResolvesLine)
{
    const ModeLineCase& c = GetParam();
    // Asserted, not expected, because the lines below read both optionals once the actual one has
    // a value.
    ASSERT_EQ(c.actual.has_value(), c.expected.has_value());
    if (c.actual) {
        // Quantities come from divisions and are compared within a few units in the last place;
        // prices are whole cents and must match exactly.
        EXPECT_DOUBLE_EQ(c.actual->quantity, c.expected->quantity);
        EXPECT_EQ(c.actual->unitPriceCents, c.expected->unitPriceCents);
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// A preset with quantity and price spreads the price: 5000 / 6 rounds to 833. With a price alone
// the quantity is worked out, 2000 / 800 = 2.5, unless the product is free, where the division is
// avoided and one unit is sold at 0. The default of a weight mode is one step, and none without a
// usable step. An amount is divided by the unit price, 2500 / 2000 = 1.25, and gives no line when
// either is zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaleModeMathTest,
    testing::Values(
        ModeLineCase {"preset_six_for_5000", SaleModeMath::resolvePreset(mode("preset", 6, 5000), 1000),
                      SaleModeLine {6, 833}},
        ModeLineCase {"preset_price_only", SaleModeMath::resolvePreset(mode("preset", {}, 2000), 800),
                      SaleModeLine {2.5, 800}},
        ModeLineCase {"preset_nothing", SaleModeMath::resolvePreset(mode("preset"), 800), SaleModeLine {1, 800}},
        ModeLineCase {"preset_price_only_free_product", SaleModeMath::resolvePreset(mode("preset", {}, 2000), 0),
                      SaleModeLine {1, 0}},
        ModeLineCase {"preset_zero_quantity_counts_as_none", SaleModeMath::resolvePreset(mode("preset", 0, 2000), 800),
                      SaleModeLine {2.5, 800}},
        ModeLineCase {"preset_quantity_only", SaleModeMath::resolvePreset(mode("preset", 3), 800),
                      SaleModeLine {3, 800}},
        ModeLineCase {"default_preset", SaleModeMath::resolveDefault(mode("preset", 6, 5000), 1000),
                      SaleModeLine {6, 833}},
        ModeLineCase {"default_weight_one_step", SaleModeMath::resolveDefault(mode("weight", {}, {}, 0.25), 4000),
                      SaleModeLine {0.25, 4000}},
        ModeLineCase {"default_weight_without_step", SaleModeMath::resolveDefault(mode("weight"), 4000), std::nullopt},
        ModeLineCase {"default_weight_nan_step", SaleModeMath::resolveDefault(mode("weight", {}, {}, nan), 4000),
                      std::nullopt},
        ModeLineCase {"default_amount", SaleModeMath::resolveDefault(mode("amount"), 4000), std::nullopt},
        ModeLineCase {"weight_allowed", SaleModeMath::resolveWeight(mode("weight", {}, {}, 0.25), 4000, 0.75),
                      SaleModeLine {0.75, 4000}},
        ModeLineCase {"weight_off_step", SaleModeMath::resolveWeight(mode("weight", {}, {}, 0.25), 4000, 0.8),
                      std::nullopt},
        ModeLineCase {"weight_zero", SaleModeMath::resolveWeight(mode("weight"), 4000, 0), std::nullopt},
        ModeLineCase {"amount", SaleModeMath::resolveAmount(2500, 2000), SaleModeLine {1.25, 2000}},
        ModeLineCase {"amount_zero", SaleModeMath::resolveAmount(0, 2000), std::nullopt},
        ModeLineCase {"amount_free_product", SaleModeMath::resolveAmount(2500, 0), std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct AllowedCase
{
    const char* name;
    // Absent, zero and infinite increments all mean that there is no step to respect.
    OptD increment;
    double quantity;
    bool allowed;
};

void PrintTo(const AllowedCase& c, std::ostream* out)
{
    *out << c.name;
}

class AllowedQuantityTest : public testing::TestWithParam<AllowedCase>
{
};

TEST_P(AllowedQuantityTest, ChecksSteps)
{
    EXPECT_EQ(SaleModeMath::isAllowedQuantity(GetParam().increment, GetParam().quantity), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedQuantityTest,
    testing::Values(AllowedCase {"three_quarters", 0.25, 0.75, true}, AllowedCase {"off_step", 0.25, 0.8, false},
                    AllowedCase {"zero_steps_within_tolerance", 0.25, 0.0000001, false},
                    AllowedCase {"no_increment", std::nullopt, 0.3, true},
                    AllowedCase {"no_increment_zero", std::nullopt, 0, false},
                    AllowedCase {"floating_point_tenths", 0.1, 0.3, true},
                    AllowedCase {"zero_increment_is_none", 0, 0.37, true},
                    AllowedCase {"infinite_increment_is_none", std::numeric_limits<double>::infinity(), 0.37, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct WholesaleCase
{
    const char* name;
    // The order of this list counts, as it decides between equal prices.
    std::vector<SaleMode> modes;
    double quantity;
    const char* winner; ///< id of the winning mode, or nullptr
};

void PrintTo(const WholesaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class WholesaleThresholdTest : public testing::TestWithParam<WholesaleCase>
{
};

TEST_P(WholesaleThresholdTest, PicksRule)
{
    const WholesaleCase& c = GetParam();
    // The 1000 is the normal sale price in cents, which a rule has to beat.
    const auto rule = WholesaleThresholdMath::bestRule(1000, c.modes, c.quantity);
    if (!c.winner)
        EXPECT_FALSE(rule);
    else {
        // Stops the test before an empty result is read.
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->id, QString::fromLatin1(c.winner));
    }
}

// A threshold counts as reached within a small tolerance: 9.9999995 reaches 10 and 9.99 does not.
// With 12 units, a (from 5) and b (from 10) are reached but c (from 20) is not, so b wins with 900
// against 950. At equal prices the first mode stays, even if a later one has a lower threshold.
// Modes of another type, with a zero threshold or with no price are passed over, however cheap
// they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholesaleThresholdTest,
    testing::Values(
        WholesaleCase {"within_tolerance", {mode("wholesale_threshold", 10, 900, {}, "w")}, 9.9999995, "w"},
        WholesaleCase {"below_threshold", {mode("wholesale_threshold", 10, 900, {}, "w")}, 9.99, nullptr},
        WholesaleCase {"price_not_below_sale", {mode("wholesale_threshold", 1, 1000, {}, "w")}, 5, nullptr},
        WholesaleCase {"lowest_reached_price",
                       {mode("wholesale_threshold", 5, 950, {}, "a"), mode("wholesale_threshold", 10, 900, {}, "b"),
                        mode("wholesale_threshold", 20, 800, {}, "c")},
                       12,
                       "b"},
        WholesaleCase {"first_of_equal_prices",
                       {mode("wholesale_threshold", 5, 900, {}, "a"), mode("wholesale_threshold", 3, 900, {}, "b")},
                       6,
                       "a"},
        WholesaleCase {"ignores_other_types_and_incomplete",
                       {mode("promotion", 2, 100, {}, "p"), mode("wholesale_threshold", 0, 100, {}, "z"),
                        mode("wholesale_threshold", 2, {}, {}, "n")},
                       5,
                       nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct PromotionCase
{
    const char* name;
    std::vector<SaleMode> modes;
    double quantity;
    // A null winner means that no promotion applies; the saving in such a row is not compared.
    const char* winner;
    qint64 saving;
};

void PrintTo(const PromotionCase& c, std::ostream* out)
{
    *out << c.name;
}

class PromotionMathTest : public testing::TestWithParam<PromotionCase>
{
};

TEST_P(PromotionMathTest, PicksLargestSaving)
{
    const PromotionCase& c = GetParam();
    // Every row uses a normal price of 1500 cents a unit.
    const auto result = PromotionMath::bestResult(1500, c.modes, c.quantity);
    if (!c.winner) {
        EXPECT_FALSE(result);
        return;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mode.id, QString::fromLatin1(c.winner));
    EXPECT_EQ(result->savingCents, c.saving);
}

// Only full bundles save: seven units hold two bundles of three, each saving 4500 - 4000 = 500, so
// 1000 in all, and the seventh unit adds nothing. A saving of zero is no promotion. For six units,
// a saves 1000, b saves 3 x 333 = 999 and c saves 9000 - 8000 = 1000; the tie leaves a in place,
// since a later mode has to save strictly more. In the next row b does, with 500 against 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromotionMathTest,
    testing::Values(PromotionCase {"three_for_4000_on_seven", {mode("promotion", 3, 4000, {}, "p")}, 7, "p", 1000},
                    PromotionCase {"not_one_bundle", {mode("promotion", 3, 4000, {}, "p")}, 2, nullptr, 0},
                    PromotionCase {"no_saving", {mode("promotion", 2, 3000, {}, "p")}, 4, nullptr, 0},
                    PromotionCase {"strictly_larger_replaces",
                                   {mode("promotion", 3, 4000, {}, "a"), mode("promotion", 2, 2667, {}, "b"),
                                    mode("promotion", 6, 8000, {}, "c")},
                                   6,
                                   "a",
                                   1000},
                    PromotionCase {"later_larger_wins",
                                   {mode("promotion", 2, 2800, {}, "a"), mode("promotion", 3, 4000, {}, "b")},
                                   3,
                                   "b",
                                   500},
                    PromotionCase {"ignores_wholesale", {mode("wholesale_threshold", 1, 100, {}, "w")}, 3, nullptr, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct TillModeCase
{
    const char* name;
    SaleMode mode;
    const char* unit;
    // The price takes part because a preset without a quantity gets its quantity from it, so a
    // price change can make the same mode unsellable.
    qint64 salePriceCents;
    bool sells;
};

class TillSellableModeTest : public testing::TestWithParam<TillModeCase>
{
};

// A presentation that works out a fraction of a piece was sold at once on every scan, and refused every time.
TEST_P(TillSellableModeTest, SellsWholePiecesOfAProductSoldByThePiece)
{
    const TillModeCase& row = GetParam();
    // The unit is passed as text, and the rows cover "pieza", which must come out whole, and "kg",
    // which may be a fraction.
    EXPECT_EQ(SaleModeUnitRule::sellsAtTill(row.mode, QString::fromLatin1(row.unit), row.salePriceCents), row.sells);
}

// A preset of 3000 cents gives 3 pieces at 1000 but 2.5 at 1200, so it stops being sellable when
// the price rises. A preset quantity of zero counts as absent, so 2500 / 1000 = 2.5 is refused as
// well. With a quantity of 3 the pack price plays no part in the count, and with neither quantity
// nor price one piece is sold. The same 2.5 that is refused in pieces is accepted in kilos.
INSTANTIATE_TEST_SUITE_P(
    Modes, TillSellableModeTest,
    testing::Values(TillModeCase {"PackOfTwoAndAHalfSoaps", mode("preset", {}, 2500), "pieza", 1000, false},
                    TillModeCase {"TrioAtTenPesos", mode("preset", {}, 3000), "pieza", 1000, true},
                    TillModeCase {"TrioOnceTheSoapCostsTwelve", mode("preset", {}, 3000), "pieza", 1200, false},
                    TillModeCase {"PresetOfNoPiecesAtAPrice", mode("preset", 0.0, 2500), "pieza", 1000, false},
                    TillModeCase {"PresetOfHalfAPiece", mode("preset", 0.5), "pieza", 1000, false},
                    TillModeCase {"PresetOfThreePieces", mode("preset", 3.0, 2500), "pieza", 1000, true},
                    TillModeCase {"LabelOnlyPresetSellsOne", mode("preset"), "pieza", 1000, true},
                    TillModeCase {"StepOfHalfAPiece", mode("weight", {}, {}, 0.5), "pieza", 1000, false},
                    // Once offered, and the amount the cashier typed refused in words about quantity.
                    TillModeCase {"AmountOfPieces", mode("amount"), "pieza", 1000, false},
                    TillModeCase {"AmountOfKilos", mode("amount"), "kg", 1000, true},
                    TillModeCase {"BagOfAKiloByItsPrice", mode("preset", {}, 2500), "kg", 1000, true}),
    [](const testing::TestParamInfo<TillModeCase>& info) { return std::string(info.param.name); });

} // namespace
