#include "korvel_errors/korvel_error.h"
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

struct MarginCase
{
    const char* name;
    qint64 cost;
    PricingMethod method;
    double margin;
    qint64 price;
};

class MoneyMarginTest : public testing::TestWithParam<MarginCase>
{
};

TEST_P(MoneyMarginTest, SuggestsPricesRoundingTheExactHalfCentUp)
{
    const MarginCase& c = GetParam();
    EXPECT_EQ(Money::suggestedPriceForMargin(c.cost, c.method, c.margin), c.price);
}

// The half-cent rows are where binary fractions stored the exact value just below the half.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyMarginTest,
    testing::Values(MarginCase {"GrossAtHundredKeepsCost", 1000, PricingMethod::GrossMargin, 100, 1000},
                    MarginCase {"GrossTwenty", 1000, PricingMethod::GrossMargin, 20, 1250},
                    MarginCase {"GrossThirty", 1000, PricingMethod::GrossMargin, 30, 1429},
                    MarginCase {"GrossThirtyOdd", 4999, PricingMethod::GrossMargin, 30, 7141},
                    MarginCase {"GrossHalfCent", 101, PricingMethod::GrossMargin, 60, 253},
                    MarginCase {"MarkupTwenty", 1000, PricingMethod::Markup, 20, 1200},
                    MarginCase {"MarkupHalfCentOnFiftyCents", 50, PricingMethod::Markup, 15, 58},
                    MarginCase {"MarkupHalfCentOnEightNinety", 890, PricingMethod::Markup, 15, 1024},
                    MarginCase {"MarkupOneDecimal", 1000, PricingMethod::Markup, 27.5, 1275},
                    MarginCase {"MarkupTwoDecimals", 1000, PricingMethod::Markup, 12.25, 1123},
                    MarginCase {"NotFiniteMargin", 1000, PricingMethod::Markup,
                                std::numeric_limits<double>::quiet_NaN(), 0}),
    [](const testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

TEST(MoneyMarginOverflowTest, RefusesAPriceBeyondSixtyFourBits)
{
    EXPECT_THROW(Money::suggestedPriceForMargin(std::numeric_limits<qint64>::max() / 2, PricingMethod::Markup, 150),
                 ArgumentError);
    EXPECT_EQ(Money::suggestedPriceForMargin(std::numeric_limits<qint64>::max() / 2, PricingMethod::Markup, 0),
              std::numeric_limits<qint64>::max() / 2);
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
