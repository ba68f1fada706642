/*
 * Checks the Money helpers, which work in whole cents: writing amounts and percents, reading typed
 * amounts, suggesting a price from cost and margin, and rounding. parseToCents reads the text, and
 * thousandsSeparatorMessage supplies the advice for one kind of refused text, a comma before three
 * digits, so one table drives both. A value that does not fit comes back empty from parsing and
 * rounding, but suggestedPriceForMargin throws ArgumentError.
 */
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
    // The smallest qint64 has no positive counterpart, so code that negates it before writing the
    // digits would overflow.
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

// A lone comma is read as a decimal point: 12,5 gives 1250. 0.29 times 100 is slightly under 29 in
// doubles, so cutting instead of rounding would give 28. 12.345 is 1234.5 cents and rounds to
// 1235, but 1.005 gives 100 because the nearest double lies just below it. An exponent is
// accepted, so -2.5e-2 is -2.5 cents and rounds to -3; 1e17 would be 1e19 cents, past 64 bits.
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

struct ThousandsCase
{
    const char* name;
    const char* text;
    std::optional<qint64> cents;
    /** Money::thousandsSeparatorMessage, empty when the text is no comma-thousands text. */
    const char* message;
};

class MoneyThousandsTest : public testing::TestWithParam<ThousandsCase>
{
};

// A comma before three digits is a thousands separator to the owner: never read as a decimal comma.
TEST_P(MoneyThousandsTest, RefusesACommaBeforeThreeDigitsAndShowsHowToWriteIt)
{
    const ThousandsCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // Refusal and message are separate results: 2,500 is refused with a message, 1,000.50 is
    // refused without one, and 12,50 is read and has none.
    EXPECT_EQ(Money::parseToCents(text), c.cents);
    EXPECT_EQ(Money::thousandsSeparatorMessage(text), QString::fromUtf8(c.message));
}

// The decimal reading is offered only when the third digit is zero: 2,500 can be 2.50, but 2,345
// would lose its 5, so only 2345 is named. A whole part of 0 cannot head a thousands group, so
// 0,500 is read as 50 cents. 1,5000 has four digits after the comma and is read as 1.5.
INSTANTIATE_TEST_SUITE_P(
    Texts, MoneyThousandsTest,
    testing::Values(ThousandsCase {"TwoThousandFiveHundred", "2,500", std::nullopt,
                                   "Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."},
                    ThousandsCase {"OneThousand", "1,000", std::nullopt,
                                   "Escribe 1000 (sin coma de miles) o 1.00 (con punto decimal)."},
                    ThousandsCase {"TenThousand", " 10,000 ", std::nullopt,
                                   "Escribe 10000 (sin coma de miles) o 10.00 (con punto decimal)."},
                    ThousandsCase {"NoTwoDecimalReading", "2,345", std::nullopt, "Escribe 2345 (sin coma de miles)."},
                    ThousandsCase {"Negative", "-1,000", std::nullopt,
                                   "Escribe -1000 (sin coma de miles) o -1.00 (con punto decimal)."},
                    ThousandsCase {"PlusSignDropped", "+2,500", std::nullopt,
                                   "Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."},
                    ThousandsCase {"LongWholePart", "123456,780", std::nullopt,
                                   "Escribe 123456780 (sin coma de miles) o 123456.78 (con punto decimal)."},
                    ThousandsCase {"DecimalCommaOneDigit", "12,5", 1250, ""},
                    ThousandsCase {"DecimalCommaTwoDigits", "12,50", 1250, ""},
                    ThousandsCase {"ZeroWholePartIsDecimal", "0,500", 50, ""},
                    ThousandsCase {"FourDigitsAfterTheComma", "1,5000", 150, ""},
                    ThousandsCase {"DecimalPoint", "2.50", 250, ""},
                    ThousandsCase {"ThreeDecimalsWithAPoint", "2.500", 250, ""},
                    ThousandsCase {"PlainThousands", "2500", 250000, ""},
                    ThousandsCase {"GroupedWithCents", "1,000.50", std::nullopt, ""},
                    ThousandsCase {"TwoGroups", "1,000,000", std::nullopt, ""}),
    [](const auto& row) { return std::string(row.param.name); });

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
    // In percent, not as a fraction: 20 means 20 %.
    double margin;
    qint64 price;
};

class MoneyMarginTest : public testing::TestWithParam<MarginCase>
{
};

// A gross margin is a share of the price: 1000 at 20 % is 1000 / 0.8 = 1250. A markup is a share
// of the cost: 1000 at 20 % is 1200. At the half cent, 101 / 0.4 = 252.5 becomes 253, and 890 ×
// 1.15 = 1023.5 becomes 1024. A gross margin of 100 % would divide by zero, so the cost comes back
// unchanged; a margin that is not a number gives 0.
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
    // A markup of 150 % makes the price 2.5 times the cost, here 1.25 times the 64-bit maximum.
    // With 0 % the same cost must come back to the last cent, which a calculation in double would
    // not keep at this size.
    EXPECT_THROW(Money::suggestedPriceForMargin(std::numeric_limits<qint64>::max() / 2, PricingMethod::Markup, 150),
                 ArgumentError);
    EXPECT_EQ(Money::suggestedPriceForMargin(std::numeric_limits<qint64>::max() / 2, PricingMethod::Markup, 0),
              std::numeric_limits<qint64>::max() / 2);
}

TEST(MoneyRoundingTest, RoundsHalvesAwayFromZero)
{
    // The argument is already in cents: 2.5 is two and a half cents, not pesos.
    EXPECT_EQ(roundToCents(2.5), 3);
    EXPECT_EQ(roundToCents(-2.5), -3);
    EXPECT_EQ(roundToCents(1428.5), 1429);
    EXPECT_EQ(roundToCents(std::numeric_limits<double>::infinity()), std::nullopt);
    // 1e19 is finite but above the 64-bit limit of about 9.22e18, and C++ does not define the
    // conversion of such a double to an integer.
    EXPECT_EQ(roundToCents(1e19), std::nullopt);
}

} // namespace
