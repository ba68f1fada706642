/*
 * Pins down how margin fields, given as typed text, become a rule, and how that rule turns a cost
 * into a price or a sale price back into a cost, all in whole cents. MarginRule::read yields a
 * rule exactly when MarginRule::error gives no message; the rule then goes to MarginPreview
 * together with the pricing method it was read for. Gross margin is a share of the sale price and
 * markup a share of the cost, so 30 % on 1000 cents gives 1429 or 1300. Three row tables feed
 * parameterised suites, and single tests cover splitting, reasons, the stored rule and percent
 * texts.
 */
#include "modules/pricing/application/margin_preview.h"
#include "modules/pricing/application/margin_rule.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace korvel::test {

namespace {

// The two settings differ only in the first field, so a pair of rows with the same cost isolates
// its effect: 1429 cents without rounding, 1400 with it.
const AutoRoundingConfig roundingOn {true, true};
const AutoRoundingConfig roundingOff {false, true};

// The tiered fields hold valid values, so whatever a uniform row reports comes from the margin
// under test.
MarginRuleFields uniformAt(const char* margin)
{
    return {QString::fromUtf8(margin), QStringLiteral("50"), QStringLiteral("30"), QStringLiteral("20")};
}

// The threshold is typed in pesos while costs are in cents: "50" means 5000 cents. The uniform
// margin stays valid, and the defaults of 30 below and 20 above let a row show which side was
// taken.
MarginRuleFields tiered(const char* threshold, const char* below = "30", const char* above = "20")
{
    return {QStringLiteral("30"), QString::fromUtf8(threshold), QString::fromUtf8(below), QString::fromUtf8(above)};
}

// A missing cost is std::nullopt and stays distinct from a cost of zero. The id copies the name,
// so products in one list need different names to have different ids.
Product product(std::optional<qint64> cost, qint64 sale = 1000, const QString& name = QStringLiteral("Producto"))
{
    Product row {};
    row.id = name;
    row.name = name;
    row.costPriceCents = cost;
    row.salePriceCents = sale;
    return row;
}

// One row of the price table. Cost and price are in cents, and margin is the percentage the rule
// must pick for that cost, as 30 and not 0.3.
struct PriceCase
{
    std::string name;
    MarginStrategy strategy;
    PricingMethod method;
    MarginRuleFields fields;
    qint64 cost;
    AutoRoundingConfig rounding;
    double margin;
    qint64 price;
};

class NewPriceTest : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(NewPriceTest, TheRuleGivesEachCostItsMarginAndPrice)
{
    const PriceCase& row = GetParam();
    const std::optional<MarginRule> rule = MarginRule::read(row.strategy, row.method, row.fields);
    ASSERT_TRUE(rule.has_value());
    // Checking the margin apart from the price tells a wrong tier from wrong arithmetic when a row
    // fails.
    EXPECT_DOUBLE_EQ(rule->marginForCost(row.cost), row.margin);
    EXPECT_EQ(MarginPreview {}.newPrice(product(row.cost), *rule, row.method, row.rounding), row.price);
}

// Unrounded prices go to the nearest cent: 4999 / 0.7 is 7141.4 and gives 7141, while 100 cents at
// 1000.5 % markup is 1100.5 and gives 1101. The limit belongs to the upper tier, so 5000 takes 20
// % and gives 5000 / 0.8 = 6250. With rounding on, 23 cents at 30 % is 29.9 and must become 50,
// neither zero nor less than the cost. Row names must be unique and hold only letters, digits or
// underscores, as googletest requires of test name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Rows, NewPriceTest,
    ::testing::Values(PriceCase {"GrossMarginUnrounded", MarginStrategy::Uniform, PricingMethod::GrossMargin,
                                 uniformAt("30"), 1000, roundingOff, 30, 1429},
                      PriceCase {"GrossMarginRoundedDown", MarginStrategy::Uniform, PricingMethod::GrossMargin,
                                 uniformAt("30"), 1000, roundingOn, 30, 1400},
                      PriceCase {"MarkupUnrounded", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("30"),
                                 1000, roundingOff, 30, 1300},
                      PriceCase {"MarkupRounded", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("30"), 1000,
                                 roundingOn, 30, 1300},
                      PriceCase {"CentavosRoundUpToTheCostNotToZero", MarginStrategy::Uniform, PricingMethod::Markup,
                                 uniformAt("30"), 23, roundingOn, 30, 50},
                      PriceCase {"CommaDecimal", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt(" 12,5 "),
                                 1000, roundingOff, 12.5, 1125},
                      PriceCase {"ShortCommaDecimal", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("2,5"),
                                 1000, roundingOff, 2.5, 1025},
                      // A bag costing $0.50 at 1,500 %: once read as 1.5 % and priced $0.51.
                      PriceCase {"MarkupOfFifteenHundred", MarginStrategy::Uniform, PricingMethod::Markup,
                                 uniformAt("1500"), 50, roundingOff, 1500, 800},
                      PriceCase {"MarkupOfAThousandWithDecimals", MarginStrategy::Tiered, PricingMethod::Markup,
                                 tiered("50", "1000,5", "20"), 100, roundingOff, 1000.5, 1101},
                      PriceCase {"JustBelowTheLimit", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("50"),
                                 4999, roundingOff, 30, 7141},
                      PriceCase {"AtTheLimitTakesTheMarginAbove", MarginStrategy::Tiered, PricingMethod::GrossMargin,
                                 tiered("50"), 5000, roundingOff, 20, 6250},
                      PriceCase {"ZeroLimitTakesTheMarginAboveForOneCent", MarginStrategy::Tiered,
                                 PricingMethod::GrossMargin, tiered("0"), 1, roundingOff, 20, 1},
                      PriceCase {"UniformIgnoresTheTieredFields",
                                 MarginStrategy::Uniform,
                                 PricingMethod::GrossMargin,
                                 {QStringLiteral("30"), QStringLiteral("-4"), QString(), QStringLiteral("x")},
                                 1000,
                                 roundingOff,
                                 30,
                                 1429}),
    CaseName());

// One row of the opposite direction: the sale price is known, and cost is the amount in cents that
// should be filled in.
struct CostCase
{
    std::string name;
    MarginStrategy strategy;
    PricingMethod method;
    MarginRuleFields fields;
    qint64 sale;
    qint64 cost;
};

class CostToAssignTest : public ::testing::TestWithParam<CostCase>
{
};

// The tier depends on the cost, which is what is being sought, so the margin is the one for a cost
// of zero. With a limit of 50 that is the lower tier, whatever the result turns out to be.
TEST_P(CostToAssignTest, TheCostFillTakesTheMarginOfACostOfZero)
{
    const CostCase& row = GetParam();
    const std::optional<MarginRule> rule = MarginRule::read(row.strategy, row.method, row.fields);
    ASSERT_TRUE(rule.has_value());
    // The product carries no cost, as it would when the fill is needed; only its sale price enters
    // the result.
    EXPECT_EQ(MarginPreview::costToAssign(product(std::nullopt, row.sale), *rule, row.method), row.cost);
}

// Gross margin multiplies, 1000 * 0.7 = 700, while markup divides, 1300 / 1.3 = 1000. One cent at
// 70 % leaves 0.3 and rounds to zero. A limit of zero puts even a zero cost in the upper tier,
// because zero is not below zero, so 1000 * 0.8 gives 800.
INSTANTIATE_TEST_SUITE_P(Rows, CostToAssignTest,
                         ::testing::Values(CostCase {"GrossMargin", MarginStrategy::Uniform, PricingMethod::GrossMargin,
                                                     uniformAt("30"), 1000, 700},
                                           CostCase {"Markup", MarginStrategy::Uniform, PricingMethod::Markup,
                                                     uniformAt("30"), 1300, 1000},
                                           CostCase {"NoSalePrice", MarginStrategy::Uniform, PricingMethod::GrossMargin,
                                                     uniformAt("30"), 0, 0},
                                           CostCase {"OneCentAtSeventyPercentIsNoCost", MarginStrategy::Uniform,
                                                     PricingMethod::GrossMargin, uniformAt("70"), 1, 0},
                                           CostCase {"TieredTakesTheMarginBelow", MarginStrategy::Tiered,
                                                     PricingMethod::GrossMargin, tiered("50"), 1000, 700},
                                           CostCase {"TieredWithZeroLimitTakesTheMarginAbove", MarginStrategy::Tiered,
                                                     PricingMethod::GrossMargin, tiered("0"), 1000, 800}),
                         CaseName());

// One row of the validation table. An empty error means that the fields are valid and must give a
// rule.
struct ErrorCase
{
    std::string name;
    MarginStrategy strategy;
    PricingMethod method;
    MarginRuleFields fields;
    QString error;
};

class MarginCheckTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(MarginCheckTest, NamesTheFirstFaultOrNone)
{
    const ErrorCase& row = GetParam();
    EXPECT_EQ(MarginRule::error(row.strategy, row.method, row.fields), row.error);
    // Ties the two functions together: a rule is read exactly when there is no message, so a
    // caller may rely on either one.
    EXPECT_EQ(MarginRule::read(row.strategy, row.method, row.fields).has_value(), row.error.isEmpty());
}

// The messages are compared word for word, so a change of wording has to be made here too.
const QString grossMessage = QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%.");
const QString markupMessage = QStringLiteral("El margen sobre costo debe ser un porcentaje positivo o cero.");
const QString limitMessage = QStringLiteral("El costo límite debe ser cero o mayor.");

// Margins are judged after rounding to two decimals, so 99.995 counts as 100 and is refused under
// gross margin. A comma is read by method: under markup "1,500" could mean 1500 or 1.5 and is
// refused, while under gross margin "12,500" is taken as 12.5, since 12500 would be out of range.
// The limits are uneven: zero is accepted for the threshold and both margins, but 100 is refused
// under gross margin and 150 is fine under markup.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarginCheckTest,
    ::testing::Values(
        ErrorCase {"EmptyUniform", MarginStrategy::Uniform, PricingMethod::GrossMargin, uniformAt(""),
                   QStringLiteral("Captura un porcentaje válido.")},
        ErrorCase {"UnreadableUniform", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("3o"),
                   QStringLiteral("Captura un porcentaje válido.")},
        ErrorCase {"HundredUnderGrossMargin", MarginStrategy::Uniform, PricingMethod::GrossMargin, uniformAt("100"),
                   grossMessage},
        ErrorCase {"RoundsToHundredUnderGrossMargin", MarginStrategy::Uniform, PricingMethod::GrossMargin,
                   uniformAt("99.995"), grossMessage},
        ErrorCase {"TieredBelowRoundsToHundred", MarginStrategy::Tiered, PricingMethod::GrossMargin,
                   tiered("50", "99,999"), grossMessage},
        ErrorCase {"HundredFiftyUnderMarkup", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("150"), {}},
        // A markup may pass 999: a thousands comma is refused naming both readings, as a quantity's is.
        ErrorCase {"ThousandsCommaUnderMarkup", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("1,500"),
                   QStringLiteral("Escribe 1500 (sin coma de miles) o 1.500 (con punto decimal).")},
        ErrorCase {"ThousandUnderMarkup", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt(" 1,000 "),
                   QStringLiteral("Escribe 1000 (sin coma de miles) o 1.000 (con punto decimal).")},
        ErrorCase {"ThousandsCommaInTheMarginAboveUnderMarkup", MarginStrategy::Tiered, PricingMethod::Markup,
                   tiered("50", "30", "2,000"),
                   QStringLiteral("Escribe 2000 (sin coma de miles) o 2.000 (con punto decimal).")},
        ErrorCase {"ThreeDecimalsUnderGrossMarginStayDecimal",
                   MarginStrategy::Uniform,
                   PricingMethod::GrossMargin,
                   uniformAt("12,500"),
                   {}},
        ErrorCase {"NegativeUnderMarkup", MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("-1"),
                   markupMessage},
        ErrorCase {"NegativeLimit", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("-5"), limitMessage},
        ErrorCase {"EmptyLimit", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered(""),
                   QStringLiteral("Escribe el costo límite (ej. 50).")},
        ErrorCase {"EmptyBelow", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("50", ""),
                   QStringLiteral("Captura ambos porcentajes.")},
        ErrorCase {"HundredAbove", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("50", "30", "100"),
                   grossMessage},
        ErrorCase {
            "ZeroLimitAndMargins", MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("0", "0", "0"), {}}),
    CaseName());

TEST(MarginPreviewTest, ACostOfOneCentIsPricedAndZeroOrNoneIsNot)
{
    // The costs are mixed on purpose: 1 and 250 belong to one list, zero and none to the other,
    // and both lists must keep the order of the input.
    const MarginPreview preview = MarginPreview::split(
        {product(1, 1000, QStringLiteral("a")), product(0, 1000, QStringLiteral("b")),
         product(std::nullopt, 1000, QStringLiteral("c")), product(250, 1000, QStringLiteral("d"))});
    ASSERT_EQ(preview.withCost.size(), 2u);
    EXPECT_EQ(preview.withCost[0].name, QStringLiteral("a"));
    EXPECT_EQ(preview.withCost[1].name, QStringLiteral("d"));
    ASSERT_EQ(preview.withoutCost.size(), 2u);
    EXPECT_EQ(preview.withoutCost[0].name, QStringLiteral("b"));
    EXPECT_EQ(preview.withoutCost[1].name, QStringLiteral("c"));
}

TEST(MarginRuleReasonTest, TieredAppliesNameTheWholeRuleAndUniformOnesLeaveItToTheRepository)
{
    // The reason text spells out both tiers with money at two decimals and percentages at one.
    const MarginRule tieredRule = *MarginRule::read(MarginStrategy::Tiered, PricingMethod::GrossMargin, tiered("50"));
    EXPECT_EQ(tieredRule.applyReason(PricingMethod::GrossMargin),
              QStringLiteral("Actualización por reglas: < $50.00 -> 30.0% | ≥ $50.00 -> 20.0% (margen bruto sobre "
                             "venta)"));
    // Typed "1234.5" and "12,5" come out as $1234.50 and 12.5%, with a decimal point and no
    // thousands separator.
    const MarginRule thousand
        = *MarginRule::read(MarginStrategy::Tiered, PricingMethod::Markup, tiered("1234.5", "12,5", "20"));
    EXPECT_EQ(thousand.applyReason(PricingMethod::Markup),
              QStringLiteral("Actualización por reglas: < $1234.50 -> 12.5% | ≥ $1234.50 -> 20.0% (margen sobre "
                             "costo)"));
    const MarginRule uniform = *MarginRule::read(MarginStrategy::Uniform, PricingMethod::Markup, uniformAt("30"));
    // A uniform rule gives no text of its own; std::nullopt tells the caller so, which an empty
    // string would not.
    EXPECT_EQ(uniform.applyReason(PricingMethod::Markup), std::nullopt);
}

TEST(MarginRuleStoreTest, APreviewStoresTheTieredFieldsSwitchedByTheStrategy)
{
    const MarginRuleFields fields {QStringLiteral("30"), QStringLiteral("80"), QStringLiteral("35"),
                                   QStringLiteral("25")};
    EXPECT_EQ(MarginRule::tieredRuleToStore(MarginStrategy::Tiered, PricingMethod::GrossMargin, fields),
              (SteppedMarginConfig {true, 80, 35, 25}));
    // The uniform strategy only turns the switch off. The typed tiers are still stored, so they
    // are there when the tiered strategy is chosen again.
    EXPECT_EQ(MarginRule::tieredRuleToStore(MarginStrategy::Uniform, PricingMethod::Markup, fields),
              (SteppedMarginConfig {false, 80, 35, 25}));
    // An empty threshold makes the tiered fields unreadable. The result is then nullopt, not a
    // config with zeros, even though the uniform rule itself is valid.
    EXPECT_EQ(MarginRule::tieredRuleToStore(MarginStrategy::Uniform, PricingMethod::GrossMargin, tiered("")),
              std::nullopt);
}

// At least one decimal is shown, so 30 becomes 30.0%, and a second one only when the value has it,
// as in 12.25%.
TEST(MarginPercentTextTest, ShowsOneDecimalOrTheTwoThatWereStored)
{
    EXPECT_EQ(marginPercentText(30), QStringLiteral("30.0%"));
    EXPECT_EQ(marginPercentText(27.5), QStringLiteral("27.5%"));
    EXPECT_EQ(marginPercentText(12.25), QStringLiteral("12.25%"));
}

TEST(MarginFieldTextTest, ShowsTheStoredValueSoThatTheNextEditKeepsIt)
{
    // Unlike the percent text, a field shows no padding: 50 stays "50". The value 33.333 is cut to
    // the two decimals a margin keeps and shows as "33.33".
    const struct
    {
        double stored;
        const char* shown;
    } cases[] = {{27.5, "27.5"}, {12.25, "12.25"}, {50, "50"}, {20.4, "20.4"}, {0, "0"}, {33.333, "33.33"}};
    for (const auto& c : cases) {
        EXPECT_EQ(marginFieldText(c.stored), QString::fromLatin1(c.shown)) << c.stored;
        // Reads the shown text back and expects the stored value rounded to two decimals, so
        // 33.333 returns as 33.33. The fallback of -1 makes an unreadable text fail, since no
        // stored value is negative.
        EXPECT_DOUBLE_EQ(readMarginField(marginFieldText(c.stored), PricingMethod::Markup).value_or(-1),
                         std::round(c.stored * 100) / 100);
    }
}

} // namespace

} // namespace korvel::test
