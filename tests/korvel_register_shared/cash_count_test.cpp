/*
 * Checks how a cash count adds itself up and how it goes to and from its JSON text. Two builders
 * supply a simple and an advanced count, which the tests compare with exact cents and exact text,
 * some after changing a field. Two parameterized tables cover refusals: malformed texts, which
 * must throw on reading, and counts whose total overflows, which must throw both when added up and
 * when read back.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/cash_count.h"

#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

CashCount simpleCount(qint64 cents)
{
    CashCount count;
    count.simpleTotalCents = cents;
    return count;
}

// Its parts come to 2 × 50000 + 3 × 1000 = 103000 for the denominations, 150000 for the bags and
// 35000 for the second currency, 288000 in all. Tests that change one field rely on these numbers.
CashCount advancedExample()
{
    CashCount count;
    count.mode = QStringLiteral("advanced");
    count.denominations = {{50000, 2}, {1000, 3}};
    count.bags = {{QStringLiteral("Bolsas / importe contado"), 150000}};
    count.secondaryCurrencyLabel = QStringLiteral("Dólares");
    // The amount is in whole units of the second currency, not cents, so the conversion multiplies
    // by 100: 20 × 17.5 × 100 = 35000.
    count.secondaryAmount = 20;
    count.secondaryExchangeRate = 17.5;
    return count;
}

} // namespace

TEST(CashCountTest, GoldenJsonOfTheSimpleAndAdvancedExamples)
{
    // The whole text is compared, so key order, spacing and the nulls written for unset fields are
    // part of the format.
    EXPECT_EQ(simpleCount(123450).toJsonString(),
              QStringLiteral("{\"mode\":\"simple\",\"simpleTotalCents\":123450,\"denominations\":[],\"bags\":[],"
                             "\"secondaryCurrencyLabel\":null,\"secondaryAmount\":null,\"secondaryExchangeRate\":null,"
                             "\"secondaryConvertedCents\":0,\"totalCents\":123450}"));

    const CashCount advanced = advancedExample();
    EXPECT_EQ(advanced.denominationsCents(), 103000);
    EXPECT_EQ(advanced.bagsCents(), 150000);
    EXPECT_EQ(advanced.secondaryConvertedCents(), 35000);
    EXPECT_EQ(advanced.totalCents(), 288000);
    EXPECT_EQ(
        advanced.toJsonString(),
        QStringLiteral("{\"mode\":\"advanced\",\"simpleTotalCents\":0,\"denominations\":[{\"valueCents\":50000,"
                       "\"quantity\":2},{\"valueCents\":1000,\"quantity\":3}],\"bags\":[{\"label\":\"Bolsas / "
                       "importe contado\",\"amountCents\":150000}],\"secondaryCurrencyLabel\":\"Dólares\","
                       "\"secondaryAmount\":20.0,\"secondaryExchangeRate\":17.5,\"secondaryConvertedCents\":35000,"
                       "\"totalCents\":288000}"));
}

TEST(CashCountTest, RoundTripKeepsEveryField)
{
    CashCount count = advancedExample();
    // The label holds the characters that structure JSON, so it comes back equal only if the
    // writer escapes what it must and the reader does not take them for structure inside a string.
    count.bags.append({QStringLiteral("Caja \"fuerte\", [2] {x}\n\\"), -5000});
    count.denominations.append({20, -1});
    EXPECT_EQ(CashCount::fromJsonString(count.toJsonString()), count);
    EXPECT_EQ(CashCount::fromJsonString(simpleCount(0).toJsonString()), simpleCount(0));
}

TEST(CashCountTest, DerivedValuesFollowTheFieldsNotTheText)
{
    // A stored total that disagrees with its fields is recomputed.
    const auto stored = CashCount::fromJsonString(
        QStringLiteral("{\"mode\":\"advanced\",\"denominations\":[{\"valueCents\":500,\"quantity\":4}],"
                       "\"secondaryConvertedCents\":999,\"totalCents\":1}"));
    ASSERT_TRUE(stored);
    // 500 × 4 = 2000 wins over the stored 1, and the stored 999 adds nothing because the text has
    // no second-currency amount or rate.
    EXPECT_EQ(stored->totalCents(), 2000);

    // A simple count ignores lists and second currency even when present.
    CashCount simpleWithLists = advancedExample();
    simpleWithLists.mode = QStringLiteral("simple");
    simpleWithLists.simpleTotalCents = 700;
    EXPECT_EQ(simpleWithLists.totalCents(), 700);

    // An amount without rate, or a rate without amount, converts to nothing.
    CashCount onlyAmount = advancedExample();
    onlyAmount.secondaryExchangeRate.reset();
    EXPECT_EQ(onlyAmount.secondaryConvertedCents(), 0);
    CashCount onlyRate = advancedExample();
    onlyRate.secondaryAmount.reset();
    // Denominations and bags alone remain: 103000 + 150000 = 253000.
    EXPECT_EQ(onlyRate.totalCents(), 253000);

    // Halves round away from zero: 0.125 × 1 × 100 = 12.5 cents.
    CashCount half;
    half.mode = QStringLiteral("advanced");
    // 0.125 has an exact binary form, so the product is a true half and the result depends on the
    // rounding rule alone.
    half.secondaryAmount = 0.125;
    half.secondaryExchangeRate = 1;
    EXPECT_EQ(half.secondaryConvertedCents(), 13);
    half.secondaryAmount = -0.125;
    EXPECT_EQ(half.secondaryConvertedCents(), -13);
}

TEST(CashCountTest, MissingValuesReadAsTheirDefaults)
{
    // No text, be it an absent optional or a null string, gives no count at all, whereas an empty
    // object gives a count with default values.
    EXPECT_EQ(CashCount::fromJsonString(std::nullopt), std::nullopt);
    EXPECT_EQ(CashCount::fromJsonString(QString()), std::nullopt);
    EXPECT_EQ(CashCount::fromJsonString(QStringLiteral("{}")), simpleCount(0));
    EXPECT_EQ(CashCount::fromJsonString(QStringLiteral("{\"mode\":null,\"simpleTotalCents\":null,\"bags\":null}")),
              simpleCount(0));

    // An integer second-currency amount reads as a real and is written back with ".0".
    const auto whole = CashCount::fromJsonString(
        QStringLiteral("{\"mode\":\"advanced\",\"secondaryAmount\":20,\"secondaryExchangeRate\":18}"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->secondaryAmount, 20.0);
    EXPECT_TRUE(
        whole->toJsonString().contains(QStringLiteral("\"secondaryAmount\":20.0,\"secondaryExchangeRate\":18.0")));
}

struct BadCountCase
{
    const char* name;
    const char* json;
};

class CashCountRejectsTest : public ::testing::TestWithParam<BadCountCase>
{
};

TEST_P(CashCountRejectsTest, FailsWithAnArgumentError)
{
    // A malformed text must throw rather than give std::nullopt, which stands for no text:
    // otherwise a damaged count would pass for an absent one.
    EXPECT_THROW(CashCount::fromJsonString(QString::fromUtf8(GetParam().json)), ArgumentError);
}

// Integers are judged by how they are written: 100.0 and 1e2 are refused for cents though both are
// whole numbers. Top-level keys may be missing, but a denomination without valueCents or a bag
// without label is refused.
INSTANTIATE_TEST_SUITE_P(
    BadTexts, CashCountRejectsTest,
    ::testing::Values(BadCountCase {"NotJson", "{mode: simple"}, BadCountCase {"TopLevelArray", "[1,2]"},
                      BadCountCase {"TopLevelNumber", "12"}, BadCountCase {"RealTotal", "{\"simpleTotalCents\":100.0}"},
                      BadCountCase {"TextTotal", "{\"simpleTotalCents\":\"100\"}"},
                      BadCountCase {"ModeNotText", "{\"mode\":1}"},
                      BadCountCase {"DenominationsNotList", "{\"denominations\":{}}"},
                      BadCountCase {"DenominationNotObject", "{\"denominations\":[5]}"},
                      BadCountCase {"MissingValueCents", "{\"denominations\":[{\"quantity\":1}]}"},
                      BadCountCase {"RealValueCents", "{\"denominations\":[{\"valueCents\":100.0,\"quantity\":1}]}"},
                      BadCountCase {"ExponentAmount", "{\"bags\":[{\"label\":\"a\",\"amountCents\":1e2}]}"},
                      BadCountCase {"RealQuantity", "{\"denominations\":[{\"valueCents\":100,\"quantity\":1.5}]}"},
                      BadCountCase {"MissingLabel", "{\"bags\":[{\"amountCents\":100}]}"},
                      BadCountCase {"TextAmount", "{\"bags\":[{\"label\":\"a\",\"amountCents\":\"1\"}]}"},
                      BadCountCase {"AmountNotNumber", "{\"secondaryAmount\":\"20\"}"},
                      BadCountCase {"LabelNotText", "{\"secondaryCurrencyLabel\":5}"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CashCountTest, ShortestRealText)
{
    EXPECT_EQ(shortestRealText(20), QStringLiteral("20.0"));
    EXPECT_EQ(shortestRealText(17.5), QStringLiteral("17.5"));
    EXPECT_EQ(shortestRealText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(shortestRealText(-3), QStringLiteral("-3.0"));
    EXPECT_EQ(shortestRealText(0), QStringLiteral("0.0"));
    EXPECT_EQ(shortestRealText(1234567.25), QStringLiteral("1234567.25"));
}

namespace {

struct TooLargeCountCase
{
    const char* name;
    CashCount count;
};

class CashCountTooLargeTest : public ::testing::TestWithParam<TooLargeCountCase>
{
};

CashCount advancedWith(QList<DenominationCount> denominations, QList<CashCountBag> bags = {},
                       std::optional<double> amount = std::nullopt)
{
    CashCount count;
    count.mode = QStringLiteral("advanced");
    count.denominations = std::move(denominations);
    count.bags = std::move(bags);
    count.secondaryAmount = amount;
    // The rate goes with the amount, so rows without a second currency leave both unset. The test
    // writes the same 17.5 into its stored text, and the two must agree.
    count.secondaryExchangeRate = amount ? std::optional(17.5) : std::nullopt;
    return count;
}

constexpr qint64 LargestCents = std::numeric_limits<qint64>::max();

} // namespace

// A total that does not fit in 64-bit cents is refused, never wrapped around, and such a count is not
// read back from storage either.
TEST_P(CashCountTooLargeTest, RefusesTheTotal)
{
    const CashCount& count = GetParam().count;
    EXPECT_FALSE(count.totalsFit());
    // EXPECT_THROW would check only the type; catching the error by hand lets its message be
    // compared too.
    try {
        count.totalCents();
        ADD_FAILURE() << "the total was " << count.totalCents();
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), CashCount::tooLargeMessage());
    }

    // The text is put together by hand because toJsonString also writes the total, which these
    // counts cannot give.
    QString stored = QStringLiteral("{\"mode\":\"advanced\",\"denominations\":[");
    for (qsizetype i = 0; i < count.denominations.size(); ++i)
        stored += (i ? QStringLiteral(",") : QString()) + count.denominations[i].toJson();
    stored += QStringLiteral("],\"bags\":[");
    for (qsizetype i = 0; i < count.bags.size(); ++i)
        stored += (i ? QStringLiteral(",") : QString()) + count.bags[i].toJson();
    // With a null amount the rate converts to nothing, so writing it for every row does not change
    // the total.
    stored += QStringLiteral("],\"secondaryAmount\":%1,\"secondaryExchangeRate\":17.5}")
                  .arg(count.secondaryAmount ? shortestRealText(*count.secondaryAmount) : QStringLiteral("null"));
    EXPECT_THROW(CashCount::fromJsonString(stored), ArgumentError);
    // storedCashCount takes the same text and answers with nothing where fromJsonString throws.
    EXPECT_EQ(storedCashCount(stored), std::nullopt);
}

// The limit is about 9.22 × 10^18 cents, and the rows pass it at different steps: a single product
// (100000 × 999999999999999 is about 10^20), the sum of two lines of 5 × 10^18 each, the bags,
// denominations plus bags, and the conversion. 10^308 × 17.5 is too large even for a double and
// becomes infinite.
INSTANTIATE_TEST_SUITE_P(
    Counts, CashCountTooLargeTest,
    ::testing::Values(
        TooLargeCountCase {"FifteenDigitsOfThousandPesoBills", advancedWith({{100000, 999999999999999}})},
        TooLargeCountCase {"NegativeProduct", advancedWith({{100000, -999999999999999}})},
        TooLargeCountCase {"LinesThatFitAlone", advancedWith({{100000, 50000000000000}, {100000, 50000000000000}})},
        TooLargeCountCase {"Bags", advancedWith({}, {{QStringLiteral("a"), LargestCents}, {QStringLiteral("b"), 1}})},
        TooLargeCountCase {"BillsPlusBags", advancedWith({{100, 1}}, {{QStringLiteral("a"), LargestCents}})},
        TooLargeCountCase {"SecondCurrency", advancedWith({}, {}, 1e17)},
        TooLargeCountCase {"SecondCurrencyBeyondDoubles", advancedWith({}, {}, 1e308)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CashCountTest, TheLargestCountADrawerHoldsFits)
{
    CashCount count;
    count.mode = QStringLiteral("advanced");
    for (const qint64 value : CashCount::defaultBillsCents() + CashCount::defaultCoinsCents())
        count.denominations.append({value, DenominationCount::MaximumQuantity});
    count.bags = {{QStringLiteral("Bolsas / importe contado"), 100000000000}};
    count.secondaryAmount = 1e9;
    count.secondaryExchangeRate = 17.5;
    ASSERT_TRUE(count.totalsFit());
    // The default bills and coins add up to 188850 cents, one of each, so a change to either list
    // changes this number.
    EXPECT_EQ(count.denominationsCents(), 188850 * DenominationCount::MaximumQuantity);
    // The last term is the second currency: 10^9 × 17.5 × 100 = 1750000000000.
    EXPECT_EQ(count.totalCents(), count.denominationsCents() + 100000000000 + 1750000000000);
    EXPECT_EQ(CashCount::fromJsonString(count.toJsonString()), count);
    // Twice the largest value overflows, while its negative times one still fits. A single line
    // reports overflow with an empty optional, where the total throws.
    EXPECT_EQ(DenominationCount({LargestCents, 2}).subtotalCents(), std::nullopt);
    EXPECT_EQ(DenominationCount({-LargestCents, 1}).subtotalCents(), -LargestCents);
}
