/*
 * Checks the reading of typed percents and counts. PercentText and CountText keep the same
 * contract: read gives a value or nothing, and refusal gives a message only for text that is not
 * blank and cannot be read. Each table row goes through both calls, so the two cannot drift apart.
 */
#include "korvel_register_shared/count_text.h"
#include "korvel_register_shared/percent_text.h"
#include "support/case_name.h"

#include <QString>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct PercentCase
{
    const char* name;
    const char* text;
    std::optional<double> read;
};

class PercentTextTest : public testing::TestWithParam<PercentCase>
{
};

// A margin or a discount reads one way on every screen; what does not read is said, never guessed.
TEST_P(PercentTextTest, ReadsThePercentOrRefusesIt)
{
    const PercentCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(PercentText::read(text), c.read);
    // Blank text gives neither a value nor a refusal, so a caller that requires a number has to
    // check for it separately.
    const bool blank = text.trimmed().isEmpty();
    // c.read is tested for holding a value, not for its number, so a row that reads 0 would also
    // expect no message.
    EXPECT_EQ(PercentText::refusal(text), c.read || blank ? QString() : PercentText::unreadableMessage());
}

INSTANTIATE_TEST_SUITE_P(Texts, PercentTextTest,
                         testing::Values(PercentCase {"Whole", "30", 30}, PercentCase {"DecimalPoint", " 12.5 ", 12.5},
                                         // Nobody groups thousands in a percent: the comma is a decimal one.
                                         PercentCase {"CommaOfThreeDecimals", "99,999", 99.999},
                                         PercentCase {"Negative", "-5", -5}, PercentCase {"Blank", " ", std::nullopt},
                                         PercentCase {"Exponent", "1e1", std::nullopt},
                                         PercentCase {"PercentSign", "30%", std::nullopt},
                                         PercentCase {"Letters", "abc", std::nullopt},
                                         PercentCase {"Infinity", "inf", std::nullopt},
                                         PercentCase {"ThousandsAndDecimals", "1,000.5", std::nullopt},
                                         PercentCase {"ArabicIndicDigits", "\u0661\u0662", std::nullopt}),
                         test::CaseName());

struct CountCase
{
    const char* name;
    const char* text;
    std::optional<qint64> read;
};

class CountTextTest : public testing::TestWithParam<CountCase>
{
};

TEST_P(CountTextTest, ReadsTheCountOrRefusesIt)
{
    const CountCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(CountText::read(text), c.read);
    const bool blank = text.trimmed().isEmpty();
    EXPECT_EQ(CountText::refusal(text), c.read || blank ? QString() : CountText::unreadableMessage());
}

// The largest 64-bit value is read and a longer number is refused instead of cut. A count has no
// decimals, so 2.5 is refused, not rounded, and a comma has no accepted reading.
INSTANTIATE_TEST_SUITE_P(
    Texts, CountTextTest,
    testing::Values(CountCase {"Whole", " 30 ", 30}, CountCase {"Plus", "+3", 3}, CountCase {"Negative", "-2", -2},
                    CountCase {"Largest", "9223372036854775807", std::numeric_limits<qint64>::max()},
                    CountCase {"PastSixtyFourBits", "12345678901234567890", std::nullopt},
                    CountCase {"Blank", "", std::nullopt}, CountCase {"Decimal", "2.5", std::nullopt},
                    CountCase {"ThousandsComma", "1,000", std::nullopt}, CountCase {"Exponent", "1e3", std::nullopt},
                    CountCase {"Letters", "10 pzas", std::nullopt},
                    CountCase {"ArabicIndicDigits", "\u0661\u0662", std::nullopt}),
    test::CaseName());

} // namespace
