/*
 * Checks how ExchangeRate turns a real setting into whole thousandths, converts US cents to peso
 * cents with them, and words the refusal of a rate with too many decimals. The first suite takes
 * each table row from fromSetting to millis and text; the other two tests call pesosOf and refusal
 * directly. Thousandths are the common unit: 17.235 pesos per dollar is 17235.
 */
#include "korvel_register_shared/exchange_rate.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

struct SettingCase
{
    const char* name;
    std::optional<double> setting;
    /** The rate in use, in thousandths; 0 for none. */
    qint64 millis;
    QString text;
};

class ExchangeRateSetting : public testing::TestWithParam<SettingCase>
{
};

// The setting is a real; a sale stores and a peer is sent thousandths, so that is the rate every screen uses.
TEST_P(ExchangeRateSetting, IsUsedInThousandthsAndShownAsUsed)
{
    const SettingCase& c = GetParam();
    const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(c.setting);
    // The return also keeps the empty rate from being dereferenced below.
    if (c.millis == 0) {
        EXPECT_FALSE(rate);
        return;
    }
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->millis(), c.millis);
    EXPECT_EQ(rate->text(), c.text);
}

// 17.2345 is 17234.5 thousandths and rounds to 17235, while 0.0004 is 0.4 and rounds to 0, which
// is no rate. The text keeps at least two decimals, as in 17.50, and a third only when it is not
// zero.
INSTANTIATE_TEST_SUITE_P(
    Rates, ExchangeRateSetting,
    testing::Values(SettingCase {"TwoDecimals", 17.5, 17500, QStringLiteral("17.50")},
                    SettingCase {"ThreeDecimals", 17.235, 17235, QStringLiteral("17.235")},
                    SettingCase {"AFourthDecimalStoredBeforeRoundsHalfAway", 17.2345, 17235, QStringLiteral("17.235")},
                    SettingCase {"AFourthDecimalBelowHalf", 18.1234, 18123, QStringLiteral("18.123")},
                    SettingCase {"AThousandthWithZeros", 20.005, 20005, QStringLiteral("20.005")},
                    SettingCase {"OneThousandth", 0.001, 1, QStringLiteral("0.001")},
                    SettingCase {"BelowHalfAThousandthIsNoRate", 0.0004, 0, {}}, SettingCase {"Zero", 0.0, 0, {}},
                    SettingCase {"Negative", -17.5, 0, {}}, SettingCase {"None", std::nullopt, 0, {}},
                    SettingCase {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0, {}},
                    SettingCase {"Infinite", std::numeric_limits<double>::infinity(), 0, {}},
                    SettingCase {"PastWhatARealHoldsExactly", 1e13, 0, {}}),
    test::CaseName());

TEST(ExchangeRatePesos, AreTheExactProductRoundedHalfAwayFromZero)
{
    struct Row
    {
        qint64 usdCents;
        qint64 millis;
        qint64 pesos;
    };
    for (const Row& row : {Row {2000, 17235, 34470}, // 344.70 exactly
                           Row {100, 17235, 1724}, // 17.235 rounds up
                           Row {100, 18123, 1812}, // 18.123 rounds down
                           Row {99999, 17235, 1723483}, // 17,234.82765
                           Row {-100, 17235, -1724}, // a half away from zero on both sides
                           Row {0, 17235, 0}}) {
        EXPECT_EQ(ExchangeRate::pesosOf(row.usdCents, row.millis), row.pesos) << row.usdCents << " × " << row.millis;
    }
    // A rate of 2.000 doubles the largest amount, which no longer fits, so the result is empty
    // instead of wrapped.
    EXPECT_FALSE(ExchangeRate::pesosOf(std::numeric_limits<qint64>::max(), 2000)) << "past 64-bit cents";
}

// The dialog keeps what a sale can store, and names what it can keep when asked for more.
TEST(ExchangeRateRefusal, NamesTheRatesThatCanBeKept)
{
    for (const double kept : {17.5, 17.23, 17.235, 17.2350, 0.001, 20.0, 19.999})
        EXPECT_TRUE(ExchangeRate::refusal(kept).isEmpty()) << kept;
    const QString prefix
        = QStringLiteral("El tipo de cambio lleva como máximo tres decimales, los que guarda cada venta: escribe ");
    // The message names the thousandths just below and just above: 17.2301 lies between 17.23 and
    // 17.231. Below 0.0004 there is only 0, which is no rate, so 0.001 stands alone.
    EXPECT_EQ(ExchangeRate::refusal(17.2345), prefix + QStringLiteral("17.234 o 17.235."));
    EXPECT_EQ(ExchangeRate::refusal(18.1234), prefix + QStringLiteral("18.123 o 18.124."));
    EXPECT_EQ(ExchangeRate::refusal(17.2301), prefix + QStringLiteral("17.23 o 17.231."));
    EXPECT_EQ(ExchangeRate::refusal(0.0004), prefix + QStringLiteral("0.001."));
    EXPECT_FALSE(ExchangeRate::refusal(1e13).isEmpty());
}

} // namespace
