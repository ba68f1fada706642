#include "korvel_register_shared/money.h"

#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

TEST(MoneyFormatTest, WritesPesosWithGroupingAndTwoDecimals)
{
    EXPECT_EQ(Money::format(123450), QStringLiteral("$1,234.50"));
    EXPECT_EQ(Money::format(5), QStringLiteral("$0.05"));
    EXPECT_EQ(Money::format(-5000), QStringLiteral("-$50.00"));
    EXPECT_EQ(Money::format(0), QStringLiteral("$0.00"));
    EXPECT_EQ(Money::format(100000000), QStringLiteral("$1,000,000.00"));
    EXPECT_EQ(Money::format(std::numeric_limits<qint64>::min()), QStringLiteral("-$92,233,720,368,547,758.08"));
}

struct ParseCase
{
    const char* text;
    std::optional<qint64> cents;
};

class MoneyParseTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(MoneyParseTest, ReadsTypedAmounts)
{
    EXPECT_EQ(Money::parseToCents(QString::fromUtf8(GetParam().text)), GetParam().cents) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, MoneyParseTest,
                         testing::Values(ParseCase {"12,5", 1250}, ParseCase {"12.345", 1235}, ParseCase {"-3", -300},
                                         ParseCase {" 19.99 ", 1999}, ParseCase {"0.29", 29}, ParseCase {"1.005", 100},
                                         ParseCase {"-2.5e-2", -3}, ParseCase {"+7", 700}, ParseCase {".5", 50},
                                         ParseCase {"5.", 500}, ParseCase {"1,234.50", std::nullopt},
                                         ParseCase {"", std::nullopt}, ParseCase {"   ", std::nullopt},
                                         ParseCase {"$5", std::nullopt}, ParseCase {"1 000", std::nullopt},
                                         ParseCase {"abc", std::nullopt}, ParseCase {"NaN", std::nullopt},
                                         ParseCase {"Infinity", std::nullopt}, ParseCase {"1e400", std::nullopt},
                                         ParseCase {"1e17", std::nullopt}, ParseCase {"0x10", std::nullopt},
                                         ParseCase {"e5", std::nullopt}));

TEST(MoneyPercentTest, WritesOneDecimal)
{
    EXPECT_EQ(Money::formatPercent(12.5), QStringLiteral("12.5%"));
    EXPECT_EQ(Money::formatPercent(30), QStringLiteral("30.0%"));
}

TEST(MoneyMarginTest, SuggestsPricesForMargins)
{
    EXPECT_EQ(Money::suggestedPriceForMargin(1000, PricingMethod::GrossMargin, 100), 1000);
    EXPECT_EQ(Money::suggestedPriceForMargin(1000, PricingMethod::GrossMargin, 20), 1250);
    EXPECT_EQ(Money::suggestedPriceForMargin(1000, PricingMethod::Markup, 20), 1200);
    EXPECT_EQ(Money::suggestedPriceForMargin(1000, PricingMethod::GrossMargin, 30), 1429);
    EXPECT_EQ(Money::suggestedPriceForMargin(4999, PricingMethod::GrossMargin, 30), 7141);
}

TEST(MoneyRoundingTest, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(roundToCents(2.5), 3);
    EXPECT_EQ(roundToCents(-2.5), -3);
    EXPECT_EQ(roundToCents(1428.5), 1429);
    EXPECT_EQ(roundToCents(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(roundToCents(1e19), std::nullopt);
}

} // namespace
