/*
 * Pins down which amounts and quantities may be entered, stored or multiplied into a line, and
 * which message explains each refusal. Every group is a table of cases run through one
 * parameterised test, which compares the checking function with its throwing or message-giving
 * partner so that the two cannot drift apart. Amounts are whole cents in qint64 and quantities are
 * doubles, so the tables lean on the edges of both types. The later groups start from typed text,
 * where a refusal must also be told apart from text that is simply not a number.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "support/case_name.h"

#include <QString>
#include <gtest/gtest.h>
#include <limits>

using namespace korvel;

namespace {

// In cents: the text "100000000000" reads as exactly this value, so it is 10,000,000,000,000
// cents, or $100,000,000,000.00.
constexpr qint64 bound = EntryBounds::MaximumAmountCents;
constexpr double infinity = std::numeric_limits<double>::infinity();

struct AmountCase
{
    // gtest allows just letters, digits and underscores in a parameterised test's name and needs
    // it unique within the suite, so case names are written without spaces.
    const char* name;
    qint64 cents;
    bool accepted;
};

class EntryBoundsAmountTest : public testing::TestWithParam<AmountCase>
{
};

// The predicate and the throwing form must agree: an accepted amount comes back unchanged, a
// refused one throws ArgumentError.
TEST_P(EntryBoundsAmountTest, AcceptsUpToTheBoundEitherWay)
{
    const AmountCase& c = GetParam();
    EXPECT_EQ(EntryBounds::isAcceptedAmount(c.cents), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(EntryBounds::requireAmount(c.cents), c.cents);
    } else {
        // A try block in place of EXPECT_THROW, because the message shown to the user is checked
        // too. FAIL leaves the test if nothing was thrown.
        try {
            EntryBounds::requireAmount(c.cents);
            FAIL() << "accepted " << c.cents;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("El importe máximo permitido es $100,000,000,000.00."));
        }
    }
}

// Both edges are tried one cent inside and outside, since the bound itself is accepted with either
// sign. The smallest 64-bit value has no positive counterpart in qint64, so a check that simply
// negated it would overflow. 2^53 is where doubles stop holding every integer; it lies far above
// the bound, so accepted amounts survive a conversion to double exactly.
INSTANTIATE_TEST_SUITE_P(Amounts, EntryBoundsAmountTest,
                         testing::Values(AmountCase {"Zero", 0, true}, AmountCase {"APrice", 2550, true},
                                         AmountCase {"TheBound", bound, true},
                                         AmountCase {"MinusTheBound", -bound, true},
                                         AmountCase {"OneCentAbove", bound + 1, false},
                                         AmountCase {"OneCentBelowMinus", -bound - 1, false},
                                         AmountCase {"SeventeenDigitCost", 8'000'000'000'000'000'000, false},
                                         AmountCase {"AboveTwoToThe53", (qint64(1) << 53) + 1, false},
                                         AmountCase {"Largest64Bit", std::numeric_limits<qint64>::max(), false},
                                         AmountCase {"Smallest64Bit", std::numeric_limits<qint64>::min(), false}),
                         test::CaseName());

struct QuantityCase
{
    const char* name;
    double quantity;
    bool accepted;
};

class EntryBoundsQuantityTest : public testing::TestWithParam<QuantityCase>
{
};

// An accepted quantity must come back bit for bit, hence the exact comparison of doubles instead
// of a tolerance. Negative quantities are accepted here, down to -999,999; floors belong to the
// stored kinds below.
TEST_P(EntryBoundsQuantityTest, AcceptsFiniteQuantitiesUpTo999999)
{
    const QuantityCase& c = GetParam();
    EXPECT_EQ(EntryBounds::isAcceptedQuantity(c.quantity), c.accepted);
    if (c.accepted)
        EXPECT_EQ(EntryBounds::requireQuantity(c.quantity), c.quantity);
    else
        EXPECT_THROW(EntryBounds::requireQuantity(c.quantity), ArgumentError);
}

// NaN compares false with everything, so a check written just as "greater than the maximum" would
// let it through; this case guards against that. 999,999.5 shows that the limit applies to the
// value itself and not to its whole part.
INSTANTIATE_TEST_SUITE_P(
    Quantities, EntryBoundsQuantityTest,
    testing::Values(QuantityCase {"One", 1, true}, QuantityCase {"Grams", 0.125, true},
                    QuantityCase {"TheBound", 999'999, true}, QuantityCase {"MinusTheBound", -999'999, true},
                    QuantityCase {"HalfAbove", 999'999.5, false}, QuantityCase {"Huge", 1e308, false},
                    QuantityCase {"Infinite", infinity, false}, QuantityCase {"MinusInfinite", -infinity, false},
                    QuantityCase {"NotANumber", std::numeric_limits<double>::quiet_NaN(), false}),
    test::CaseName());

// One quantity as it would be stored in one of four roles, which share a ceiling but not a floor.
struct StoredCase
{
    const char* name;
    StoredQuantity kind;
    double quantity;
    /** The refusal; empty when the quantity may be stored. */
    const char* refusal;
};

class StoredQuantityTest : public testing::TestWithParam<StoredCase>
{
};

// Each kind of stored quantity has its floor; all share the ceiling of what one line or move may carry.
TEST_P(StoredQuantityTest, RefusesPastTheLargestAndBelowWhatTheKindAllows)
{
    const StoredCase& c = GetParam();
    const QString refusal = QString::fromUtf8(c.refusal);
    // The refusal text doubles as the verdict: an empty string means the quantity may be stored,
    // and requireStored must then return it unchanged. Otherwise it throws EntryBoundError, not
    // the ArgumentError expected from requireQuantity.
    EXPECT_EQ(EntryBounds::storedQuantityRefusal(c.kind, c.quantity), refusal);
    if (refusal.isEmpty())
        EXPECT_EQ(EntryBounds::requireStored(c.kind, c.quantity), c.quantity);
    else
        EXPECT_THROW(EntryBounds::requireStored(c.kind, c.quantity), EntryBoundError);
}

// Shared by the Stock and Minimum cases. The rule quantity has its own wording, "por línea", so
// its case spells the text out.
const char* const pastTheLargest = "La cantidad máxima permitida es 999,999.";

// The floors differ by kind: Stock takes -5, Minimum and Lot stop at zero, and RuleQuantity must
// be above zero, so 0 is refused there but accepted as a Minimum. An infinite stock gets the same
// message as one that is too large.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StoredQuantityTest,
    testing::Values(StoredCase {"StockAtTheBound", StoredQuantity::Stock, 999'999, ""},
                    StoredCase {"StockBelowZeroIsTheInventorysCall", StoredQuantity::Stock, -5, ""},
                    StoredCase {"StockPastTheBound", StoredQuantity::Stock, 12345678901234567890.0, pastTheLargest},
                    StoredCase {"StockNotFinite", StoredQuantity::Stock, infinity, pastTheLargest},
                    StoredCase {"MinimumOfZero", StoredQuantity::Minimum, 0, ""},
                    StoredCase {"MinimumBelowZero", StoredQuantity::Minimum, -1,
                                "El stock mínimo no puede ser negativo."},
                    StoredCase {"MinimumPastTheBound", StoredQuantity::Minimum, 1e6, pastTheLargest},
                    StoredCase {"LotOfHalfABox", StoredQuantity::Lot, 2.5, ""},
                    StoredCase {"LotBelowZero", StoredQuantity::Lot, -0.5, "La cantidad del lote no puede ser negativa."},
                    StoredCase {"RuleOfTwentyFiveKilos", StoredQuantity::RuleQuantity, 25, ""},
                    StoredCase {"RuleOfZero", StoredQuantity::RuleQuantity, 0,
                                "La cantidad de la regla debe ser mayor que 0."},
                    StoredCase {"RulePastTheBound", StoredQuantity::RuleQuantity, 1e19,
                                "La cantidad máxima permitida por línea es 999,999."}),
    test::CaseName());

struct LineCase
{
    const char* name;
    qint64 unitPriceCents;
    double quantity;
    // nullopt when the line cannot be charged, whether because of the quantity or the product.
    std::optional<qint64> amount;
};

class EntryBoundsLineTest : public testing::TestWithParam<LineCase>
{
};

// lineAmount reports a line out of bounds by returning nothing, not by throwing, so each result is
// compared as an optional.
TEST_P(EntryBoundsLineTest, KeepsTheLineAmountInsideTheBound)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(EntryBounds::lineAmount(c.unitPriceCents, c.quantity), c.amount);
}

// 999 cents times 1.5 is 1498.5, which rounds up to 1499. A quarter of the bound times 4 lands
// exactly on it, and one cent more per unit ends 4 cents past it. The bound times 999,999 is about
// 1e19, beyond the 9.2e18 that qint64 holds, so the limit has to be checked without relying on a
// wrapped product. A quantity of 1,000,000 is refused even at one cent, although the amount would
// be small.
INSTANTIATE_TEST_SUITE_P(Lines, EntryBoundsLineTest,
                         testing::Values(LineCase {"HalfCentUp", 999, 1.5, 1499},
                                         LineCase {"MostQuantity", 100, 999'999, 99'999'900},
                                         LineCase {"MostAmount", bound / 4, 4, bound},
                                         LineCase {"AmountPastTheBound", bound / 4 + 1, 4, std::nullopt},
                                         LineCase {"BoundPriceTimesMostQuantity", bound, 999'999, std::nullopt},
                                         LineCase {"TwoHugeUnits", 5'000'000'000'000'000'000, 2, std::nullopt},
                                         LineCase {"QuantityPastTheBound", 1, 1'000'000, std::nullopt},
                                         LineCase {"InfiniteQuantity", 1, infinity, std::nullopt}),
                         test::CaseName());

// Names the message expected from amountError. None does not mean that the text was read: "doce"
// and the empty text give no amount and no message there either.
enum class Refusal
{
    None,
    TooLarge,
    TooManyDecimals,
    Thousands
};

struct TextCase
{
    const char* name;
    const char* text;
    std::optional<qint64> read;
    // Defaults to None, so a row states a refusal just where amountError must name one.
    Refusal refusal = Refusal::None;
};

class EntryBoundsTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(EntryBoundsTextTest, ReadsTypedAmountsAndNamesTheRefusedOnes)
{
    const TextCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(EntryBounds::readAmount(text, AmountSign::Any), c.read);
    // Turns the expected refusal into its text through the same message functions that the code
    // under test uses, so rewording a message does not break these cases.
    const QString expected = c.refusal == Refusal::TooLarge ? EntryBounds::tooLargeAmountMessage()
        : c.refusal == Refusal::TooManyDecimals             ? EntryBounds::tooManyDecimalsMessage()
        : c.refusal == Refusal::Thousands                   ? Money::thousandsSeparatorMessage(text)
                                                            : QString();
    // Without this, a thousands message that came back empty would equal an empty amountError, and
    // the case would pass while proving nothing.
    ASSERT_FALSE(c.refusal == Refusal::Thousands && expected.isEmpty());
    // Only the amount's own bound is named by boundsError: "2,500" is no amount too large.
    EXPECT_EQ(EntryBounds::boundsError(text).isEmpty(), c.refusal != Refusal::TooLarge);
    EXPECT_EQ(EntryBounds::amountError(text), expected);
}

// A comma followed by three digits can mean two things. "2,500" looks like a thousands group and
// is refused as such, while "0,125" cannot be one, as its group starts with zero, and is refused
// for its third decimal. Extra decimals matter just when they hold a value: "12.5000" reads as
// 1250 cents, "528.00528" is refused. "1e999" and the 21-digit text go beyond qint64 and must
// still end as too large, not as a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryBoundsTextTest,
    testing::Values(TextCase {"Price", "12,50", 1250}, TextCase {"Empty", "", std::nullopt},
                    TextCase {"Words", "doce", std::nullopt}, TextCase {"TheBound", "100000000000", bound},
                    TextCase {"OneCentAbove", "100000000000.01", std::nullopt, Refusal::TooLarge},
                    TextCase {"SeventeenDigits", "80000000000000000", std::nullopt, Refusal::TooLarge},
                    TextCase {"Beyond64Bits", "999999999999999999999", std::nullopt, Refusal::TooLarge},
                    TextCase {"HugeExponent", "1e999", std::nullopt, Refusal::TooLarge},
                    TextCase {"NegativeBeyond", "-80000000000000000", std::nullopt, Refusal::TooLarge},
                    // A count typed after the prefilled one: refused, not rounded to $528.01.
                    TextCase {"TypedAfterAPrefilledCount", "528.00528", std::nullopt, Refusal::TooManyDecimals},
                    TextCase {"ThirdDecimalWithAComma", "0,125", std::nullopt, Refusal::TooManyDecimals},
                    TextCase {"NegativeWithThreeDecimals", "-1.001", std::nullopt, Refusal::TooManyDecimals},
                    TextCase {"TrailingZerosLoseNothing", "12.5000", 1250},
                    // Nobody writes money so: an exponent is no amount, whatever it leaves.
                    TextCase {"AnExponentThatLeavesCents", "1.2345e2", std::nullopt},
                    TextCase {"AnExponentThatLeavesAThirdDecimal", "12.5e-2", std::nullopt, Refusal::TooManyDecimals},
                    // Read as 2.50, 1.00 and 10.00 by the decimal comma, a thousand times short.
                    TextCase {"CommaThousands", "2,500", std::nullopt, Refusal::Thousands},
                    TextCase {"CommaThousandsOfOne", "1,000", std::nullopt, Refusal::Thousands},
                    TextCase {"CommaThousandsOfTen", "10,000", std::nullopt, Refusal::Thousands},
                    TextCase {"CommaThousandsWithoutCents", "2,345", std::nullopt, Refusal::Thousands},
                    TextCase {"NegativeCommaThousands", "-2,500", std::nullopt, Refusal::Thousands}),
    test::CaseName());

// One text with the sign rule of its field. A null refusal covers two outcomes, a text that is
// read and one refused for its comma thousands, since that message depends on the text and does
// not fit a function without arguments.
struct ReadingCase
{
    const char* name;
    const char* text;
    AmountSign sign;
    std::optional<qint64> read;
    /** The refusal; nullptr when there is none. */
    QString (*refusal)() = nullptr;
};

class AmountReadingTest : public testing::TestWithParam<ReadingCase>
{
};

// Every money text of a screen, a file or a peer is read here: what it reads, or why not, said in words.
TEST_P(AmountReadingTest, ReadsTheAmountOrSaysWhyNot)
{
    const ReadingCase& c = GetParam();
    // Decoded as UTF-8, so the escaped Arabic-Indic and full-width digits below need a build whose
    // narrow literals are UTF-8.
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(EntryBounds::readAmount(text, c.sign), c.read);
    const QString thousands = Money::thousandsSeparatorMessage(text);
    // For a row without a refusal function, Money's thousands message decides: it must be empty
    // for "2500", which is read, and not empty for "2,500", which is not. The last check of this
    // test enforces that split, because text that is not blank has to give either an amount or a
    // message.
    const QString expected = c.refusal ? c.refusal() : thousands;
    EXPECT_EQ(EntryBounds::amountRefusal(text, c.sign), expected);
    // Blank text is the one text that is neither read nor refused: the field decides whether it may be empty.
    EXPECT_EQ(c.read.has_value() || !expected.isEmpty(), !text.trimmed().isEmpty());
}

// For fields where a negative amount makes no sense: "-1" is refused with its own message, while
// "-0" still reads as 0.
constexpr AmountSign plain = AmountSign::NotNegative;
constexpr AmountSign signedAmount = AmountSign::Any;

// Unlike amountError above, amountRefusal has a message for "doce" too. Currency signs, brackets
// and a mix of comma and point are unreadable instead of being guessed at: "1,000.50" and
// "1.234,50" are both refused. Surrounding spaces are trimmed, and a single decimal counts as tens
// of cents, so "12,5" gives 1250. "-25.00" shows the sign rule at work, refused under one and read
// as -2500 under the other.
INSTANTIATE_TEST_SUITE_P(
    Texts, AmountReadingTest,
    testing::Values(
        ReadingCase {"Whole", "2500", plain, 250000}, ReadingCase {"TwoDecimals", " 1000.50 ", plain, 100050},
        ReadingCase {"DecimalComma", "12,5", plain, 1250}, ReadingCase {"Zero", "0", plain, 0},
        ReadingCase {"Blank", "   ", plain, std::nullopt}, ReadingCase {"CommaThousands", "2,500", plain, std::nullopt},
        ReadingCase {"CommaThousandsOfTen", "10,000", plain, std::nullopt},
        ReadingCase {"ThousandsAndDecimals", "1,000.50", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"SpreadsheetThousands", "2,500.00", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"PesoSign", "$2,500", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"PesoSignAlone", "$25.50", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"PointThousandsCommaDecimals", "1.234,50", plain, std::nullopt,
                     &EntryBounds::unreadableAmountMessage},
        ReadingCase {"AccountingNegative", "(25.00)", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"ArabicIndicDigits", "\u0661\u0662", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"FullWidthDigits", "\uFF11\uFF12", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"Words", "doce", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"Negative", "-1", plain, std::nullopt, &EntryBounds::negativeAmountMessage},
        ReadingCase {"NegativeWithCents", "-25.00", plain, std::nullopt, &EntryBounds::negativeAmountMessage},
        ReadingCase {"NegativeWhereAllowed", "-25.00", signedAmount, -2500},
        ReadingCase {"NegativeZero", "-0", plain, 0},
        ReadingCase {"ThirdDecimal", "12.345", plain, std::nullopt, &EntryBounds::tooManyDecimalsMessage},
        ReadingCase {"ThirdDecimalWithAComma", "0,125", plain, std::nullopt, &EntryBounds::tooManyDecimalsMessage},
        ReadingCase {"SeventeenDigits", "12345678901234567", plain, std::nullopt, &EntryBounds::tooLargeAmountMessage},
        // Read as $0.13 and $0.01, rounded from amounts nobody typed.
        ReadingCase {"ExponentOfAThirdDecimal", "125e-3", plain, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"ExponentOfHalfACent", "5e-3", signedAmount, std::nullopt, &EntryBounds::unreadableAmountMessage},
        ReadingCase {"ExponentOfWholePesos", "1E3", plain, std::nullopt, &EntryBounds::unreadableAmountMessage}),
    test::CaseName());

// A drawer's count may pass the largest amount that may be typed elsewhere, up to what its sales added up to,
// and is never below zero.
TEST(AmountReadingTest, ReadsACountUpToWhatTheDrawerHolds)
{
    // Five pesos over the usual bound, that is $100,000,000,005.00, matching the text read on the
    // next line.
    const qint64 drawer = bound + 500;
    // The third argument replaces the usual ceiling and is itself inclusive. One cent more is
    // refused, and so is the same text when the argument is left out.
    EXPECT_EQ(EntryBounds::readAmount(QStringLiteral("100000000005"), plain, drawer), drawer);
    EXPECT_EQ(EntryBounds::amountRefusal(QStringLiteral("100000000005.01"), plain, drawer), EntryBounds::tooLargeAmountMessage());
    EXPECT_EQ(EntryBounds::amountRefusal(QStringLiteral("100000000005"), plain), EntryBounds::tooLargeAmountMessage());
    // A higher ceiling does not loosen the sign rule, which still gives its own message.
    EXPECT_EQ(EntryBounds::amountRefusal(QStringLiteral("-500"), plain, drawer), EntryBounds::negativeAmountMessage());
}

} // namespace
