/*
 * Fixes how a pricing method is read from and written to storage, how it is labelled, and how a
 * cost is worked back from a sale price and a margin.
 */
#include "korvel_register_shared/pricing_method.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Matching is exact in case and blanks. Anything else, a missing value included, gives
// GrossMargin, so unknown stored text never stops pricing.
TEST(PricingMethodTest, ReadsOnlyTheExactStoredTexts)
{
    EXPECT_EQ(pricingMethodFromStorage(QStringLiteral("markup")), PricingMethod::Markup);
    EXPECT_EQ(pricingMethodFromStorage(QStringLiteral("grossMargin")), PricingMethod::GrossMargin);
    EXPECT_EQ(pricingMethodFromStorage(QStringLiteral("Markup")), PricingMethod::GrossMargin);
    EXPECT_EQ(pricingMethodFromStorage(QStringLiteral(" markup")), PricingMethod::GrossMargin);
    EXPECT_EQ(pricingMethodFromStorage(QString()), PricingMethod::GrossMargin);
    EXPECT_EQ(pricingMethodFromStorage(std::nullopt), PricingMethod::GrossMargin);
    EXPECT_EQ(pricingMethodStorageValue(PricingMethod::Markup), QStringLiteral("markup"));
    EXPECT_EQ(pricingMethodLabel(PricingMethod::GrossMargin), QStringLiteral("Margen bruto sobre venta"));
    EXPECT_EQ(pricingMethodLabel(PricingMethod::Markup), QStringLiteral("Margen sobre costo"));
}

// One row of input and expected cost; price and cost are in cents, margin in percent.
struct InverseCase
{
    PricingMethod method;
    qint64 price;
    double margin;
    qint64 cost;
};

class SuggestedCostTest : public testing::TestWithParam<InverseCase>
{
};

TEST_P(SuggestedCostTest, DerivesTheCostFromThePrice)
{
    const InverseCase& c = GetParam();
    EXPECT_EQ(InversePricingExtension::suggestedCostForMargin(c.method, c.price, c.margin), c.cost);
}

// Gross margin takes its share off the price: 7100 × 0.70 = 4970. Markup divides it out: 1300 /
// 1.30 = 1000. A markup of -100 would make that divisor zero, so the answer is 0, as it is for a
// price of zero or less.
INSTANTIATE_TEST_SUITE_P(Cases, SuggestedCostTest,
                         testing::Values(InverseCase {PricingMethod::GrossMargin, 7100, 30, 4970},
                                         InverseCase {PricingMethod::GrossMargin, 7200, 20, 5760},
                                         InverseCase {PricingMethod::GrossMargin, 1000, 100, 0},
                                         InverseCase {PricingMethod::GrossMargin, 0, 30, 0},
                                         InverseCase {PricingMethod::Markup, 1300, 30, 1000},
                                         InverseCase {PricingMethod::Markup, 1000, -100, 0},
                                         InverseCase {PricingMethod::Markup, -5, 10, 0}));

} // namespace
