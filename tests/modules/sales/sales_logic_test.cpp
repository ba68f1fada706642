/*
 * Checks the plain logic behind the sales entry field and the ticket: which edits the field keeps,
 * how typed quantities and prefixes are read, which keys count as signs, what the labels say and
 * how line amounts become a total. Edits, quantity texts and oversized tickets run as tables of
 * named cases, while the rest are single tests with literal values. Each test calls the logic
 * directly and shares no state with the others, so their order does not matter. The ticket tests
 * build their lines with the helper line(), and amounts are whole cents throughout.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_input.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "modules/sales/application/quantity_asterisk_formatter.h"
#include "modules/sales/application/quantity_prefix.h"
#include "modules/sales/application/quantity_texts.h"
#include "modules/sales/application/sales_key.h"
#include "modules/sales/application/ticket_texts.h"
#include "modules/sales/application/ticket_total.h"
#include "support/case_name.h"

#include <Qt>
#include <gtest/gtest.h>
#include <limits>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// One edit of the field. A refused edit shows as kept being equal to oldText, and an accepted one
// as newText, less any signs that were dropped.
struct FilterCase
{
    const char* name;
    QString oldText;
    QString newText;
    QString kept;
    /** The edit is a key of a code (a scanner's, or typed as one run). */
    bool ofACode = false;
};

class AsteriskFilterTest : public testing::TestWithParam<FilterCase>
{
};

// The filter takes both texts because it refuses an edit by handing back the old one, so a single
// string tells the whole result.
TEST_P(AsteriskFilterTest, KeepsTheNewTextOrTheOldOne)
{
    EXPECT_EQ(QuantityAsteriskFormatter::filter(GetParam().oldText, GetParam().newText, GetParam().ofACode),
              GetParam().kept);
}

// One to four digits may stand before the first asterisk: 1234* passes, 12345* falls back to
// 12345. Signs go before that rule is applied, so -3* becomes 3* and is accepted; in the other
// order the minus would make the prefix invalid. The ofACode flag only spares the signs, since
// abc* is refused with it too.
INSTANTIATE_TEST_SUITE_P(Edits, AsteriskFilterTest,
                         testing::Values(FilterCase {"PlainCode", u""_s, u"750100"_s, u"750100"_s},
                                         FilterCase {"DigitsThenAsterisk", u"2"_s, u"2*"_s, u"2*"_s},
                                         FilterCase {"FourDigits", u"1234"_s, u"1234*"_s, u"1234*"_s},
                                         FilterCase {"FiveDigitsRefused", u"12345"_s, u"12345*"_s, u"12345"_s},
                                         FilterCase {"LettersRefused", u"abc"_s, u"abc*"_s, u"abc"_s},
                                         FilterCase {"PastedLettersWithAsteriskRefused", u""_s, u"ab*cd"_s, u""_s},
                                         FilterCase {"PastedPrefixAccepted", u""_s, u"2*pan"_s, u"2*pan"_s},
                                         FilterCase {"SecondAsteriskAfterPrefix", u"2*75"_s, u"2*75*"_s, u"2*75*"_s},
                                         FilterCase {"SignsDropped", u"75"_s, u"75+-"_s, u"75"_s},
                                         FilterCase {"SignsDroppedBeforeTheAsteriskRule", u"3"_s, u"-3*"_s, u"3*"_s},
                                         FilterCase {"ADashOfACodeKept", u"lote"_s, u"lote-"_s, u"lote-"_s, true},
                                         FilterCase {"APlusOfACodeKept", u"AB"_s, u"AB+"_s, u"AB+"_s, true},
                                         FilterCase {"TheAsteriskRuleHoldsForACode", u"abc"_s, u"abc*"_s, u"abc"_s,
                                                     true}),
                         [](const auto& row) { return std::string(row.param.name); });

// An empty quantity means the text must be refused, which differs from reading it as zero.
struct QuantityCase
{
    const char* name;
    QString text;
    QString unit;
    std::optional<double> quantity;
};

class QuantityInputTest : public testing::TestWithParam<QuantityCase>
{
};

// The assertion on has_value ends the test on a mismatch, so neither optional is dereferenced
// while empty. When both are empty, there is nothing more to compare.
TEST_P(QuantityInputTest, ReadsTheTypedQuantity)
{
    const std::optional<double> read = quantityFromInputForUnit(GetParam().text, GetParam().unit);
    ASSERT_EQ(read.has_value(), GetParam().quantity.has_value());
    if (read) {
        EXPECT_DOUBLE_EQ(*read, *GetParam().quantity);
    }
}

// For kilos, a large whole number is taken as grams: 150 gives 150 / 1000 = 0.15 and 1000 gives
// 1.0, while 99 stays 99 kg. Litres get no such conversion. Qt's own number parsing accepts inf
// and nan, so these rows keep them from becoming a quantity; 1e400 is beyond the range of a
// double.
INSTANTIATE_TEST_SUITE_P(Texts, QuantityInputTest,
                         testing::Values(QuantityCase {"GramsForKg", u"150"_s, u"kg"_s, 0.15},
                                         QuantityCase {"KilosWithPoint", u"1.5"_s, u"kg"_s, 1.5},
                                         QuantityCase {"KilosWithComma", u"1,5"_s, u" Kilos "_s, 1.5},
                                         QuantityCase {"LeadingPoint", u".75"_s, u"kg"_s, 0.75},
                                         QuantityCase {"BelowHundredIsKilos", u"99"_s, u"kg"_s, 99.0},
                                         QuantityCase {"ThousandGrams", u"1000"_s, u"kg"_s, 1.0},
                                         QuantityCase {"LitresAreNotGrams", u"150"_s, u"l"_s, 150.0},
                                         QuantityCase {"Letters", u"abc"_s, u"kg"_s, std::nullopt},
                                         QuantityCase {"Infinity", u"inf"_s, u"kg"_s, std::nullopt},
                                         QuantityCase {"NotANumber", u"nan"_s, u"kg"_s, std::nullopt},
                                         QuantityCase {"Exponent", u"1e400"_s, u"kg"_s, std::nullopt},
                                         QuantityCase {"Empty", u""_s, u"kg"_s, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// Stock in kilos shows two decimals when whole (2.00) and three otherwise (1.250), whereas pieces
// are rounded to a whole number, 2.6 to 3. On a ticket line the unit is trimmed, and with no unit
// the number stands alone.
TEST(QuantityTextsTest, LabelsPreviewsAndLineQuantities)
{
    EXPECT_EQ(QuantityTexts::fieldLabel(u"kg"_s), u"Kilogramos vendidos"_s);
    EXPECT_EQ(QuantityTexts::fieldLabel(u"Litros"_s), u"Cantidad vendida en litros"_s);
    EXPECT_EQ(QuantityTexts::fieldLabel(u"m"_s), u"Cantidad vendida en metros"_s);
    EXPECT_EQ(QuantityTexts::fieldLabel(u"pieza"_s), u"Cantidad vendida"_s);
    EXPECT_EQ(QuantityTexts::stockLabel(u"kg"_s, 2), u"2.00 kg"_s);
    EXPECT_EQ(QuantityTexts::stockLabel(u"kg"_s, 1.25), u"1.250 kg"_s);
    EXPECT_EQ(QuantityTexts::stockLabel(u"pieza"_s, 2.6), u"3"_s);
    EXPECT_EQ(QuantityTexts::preview(u"l"_s, 1.5), u"1.500 l"_s);
    EXPECT_EQ(QuantityTexts::preview(u"kg"_s, 0.4), u"0.400 kg"_s);
    EXPECT_EQ(QuantityTexts::ticketQuantity(u"kg"_s, 1.25), u"1.250 kg"_s);
    EXPECT_EQ(QuantityTexts::ticketQuantity(u" pieza "_s, 3), u"3 pieza"_s);
    EXPECT_EQ(QuantityTexts::ticketQuantity(u"l"_s, 0.75), u"0.750 l"_s);
    EXPECT_EQ(QuantityTexts::ticketQuantity(std::nullopt, 3), u"3"_s);
}

// The quantity stays as text, comma included, because its meaning depends on the unit of the
// product that the code leads to.
TEST(QuantityPrefixTest, SplitsQuantityAndCode)
{
    const auto prefix = QuantityPrefix::parse(u" 1,5* 750100 "_s);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->quantityText, u"1,5"_s);
    EXPECT_EQ(prefix->code, u"750100"_s);
    // A prefix needs both sides: these three lack a code after the asterisk, the asterisk itself,
    // and a number before it.
    EXPECT_FALSE(QuantityPrefix::parse(u"3* "_s));
    EXPECT_FALSE(QuantityPrefix::parse(u"750100"_s));
    EXPECT_FALSE(QuantityPrefix::parse(u"a*750100"_s));
}

// A reading yields either a quantity or a refusal text for the cashier. Large but valid counts
// also ask for confirmation: 500 passes without it, 600 does not.
TEST(PieceQuantityTest, WholeNumbersFromOneTo9999)
{
    const QString pieces = u"Para productos por pieza usa cantidad entera (ej. 3*código)."_s;
    EXPECT_EQ(PieceQuantity::read(u"3"_s).quantity, 3);
    EXPECT_FALSE(PieceQuantity::read(u"3"_s).needsMouseConfirmation);
    EXPECT_EQ(PieceQuantity::read(u"2.5"_s).refusal, pieces);
    EXPECT_EQ(PieceQuantity::read(u"0"_s).refusal, pieces);
    EXPECT_EQ(PieceQuantity::read(u"10000"_s).refusal,
              u"La cantidad máxima por partida en ventas es de 9,999 piezas/kg."_s);
    // This number does not fit in 64 bits, so it must give no quantity instead of a wrapped one.
    EXPECT_EQ(PieceQuantity::read(u"99999999999999999999999"_s).quantity, std::nullopt);
    EXPECT_TRUE(PieceQuantity::read(u"600"_s).needsMouseConfirmation);
    EXPECT_FALSE(PieceQuantity::read(u"500"_s).needsMouseConfirmation);
}

// The typed text can decide regardless of the key, as with Key_8 giving an asterisk, because
// layouts place the signs on different keys. With empty text the key code alone must be enough.
TEST(SalesKeyTest, SignsCountFromAnyKeyThatTypesThem)
{
    EXPECT_EQ(salesKeyOf(Qt::Key_Plus, u"+"_s), SalesKey::Plus);
    EXPECT_EQ(salesKeyOf(Qt::Key_Equal, u"+"_s), SalesKey::Plus) << "a shifted key that types +";
    EXPECT_EQ(salesKeyOf(Qt::Key_Minus, QString()), SalesKey::Minus);
    EXPECT_EQ(salesKeyOf(Qt::Key_8, u"*"_s), SalesKey::Asterisk);
    EXPECT_EQ(salesKeyOf(Qt::Key_multiply, QString()), SalesKey::Asterisk);
    EXPECT_EQ(salesKeyOf(Qt::Key_F12, QString()), SalesKey::F12);
    EXPECT_EQ(salesKeyOf(Qt::Key_A, u"a"_s), SalesKey::Other);
}

// Builds a line by position, so the arguments must follow the field order of TicketItem. The first
// three strings are the same for every line; tests vary only quantity, step, price, name and
// discount.
TicketItem line(double quantity, double step, qint64 priceCents, const QString& name = u"Leche"_s,
                qint64 discountCents = 0)
{
    return TicketItem {u"l"_s, u"t"_s, u"p"_s, name, quantity, step, priceCents, discountCents, std::nullopt, {}};
}

// With a step of 0 the count rounds up: 1.25 gives 2 and 0.2 gives 1. Otherwise it can be quantity
// / step, as in 12 / 6 = 2. For a fractional step the name matters too: 1.5 in steps of 0.5 is 3
// for the bag of ice but 2 for the cheese.
TEST(TicketTextsTest, ArticleCountsAndLabels)
{
    EXPECT_EQ(TicketTexts::presentationCount(line(1.25, 0, 100)), 2) << "weighed by hand";
    EXPECT_EQ(TicketTexts::presentationCount(line(1.5, 0.5, 100, u"Bolsa de hielo"_s)), 3);
    EXPECT_EQ(TicketTexts::presentationCount(line(1.5, 0.5, 100, u"Queso"_s)), 2);
    EXPECT_EQ(TicketTexts::presentationCount(line(12, 6, 100)), 2);
    EXPECT_EQ(TicketTexts::presentationCount(line(3, 1, 100)), 3);
    EXPECT_EQ(TicketTexts::presentationCount(line(0.2, 0, 100)), 1);
    Ticket ticket {};
    ticket.ticketNumber = 4;
    // A name of spaces counts as no name, so the label falls back to the ticket number.
    ticket.name = u"   "_s;
    EXPECT_EQ(TicketTexts::label(ticket), u"Ticket #4"_s);
    ticket.name = u"  Mesa 3 "_s;
    EXPECT_EQ(TicketTexts::label(ticket), u"Mesa 3"_s);
}

// The arguments are change, custom label, method, received and total, in cents. Parts without a
// value are left out of the summary, and a blank label counts as missing, which brings back the
// generic text for the method.
TEST(TicketTextsTest, LastPaymentSummary)
{
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(5000, std::nullopt, u"cash"_s, 20000, 15000),
              u"Último cobro: $150.00 · Efectivo · Recibido $200.00 · Cambio $50.00"_s);
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(std::nullopt, std::nullopt, u"cash"_s, std::nullopt, 15000),
              u"Último cobro: $150.00 · Efectivo"_s);
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(std::nullopt, std::nullopt, u"card"_s, std::nullopt, 990),
              u"Último cobro: $9.90 · Tarjeta"_s);
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(std::nullopt, u" "_s, u"other"_s, std::nullopt, 100),
              u"Último cobro: $1.00 · Otro método"_s);
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(std::nullopt, u"Vales"_s, u"other"_s, std::nullopt, 100),
              u"Último cobro: $1.00 · Vales"_s);
    EXPECT_EQ(TicketTexts::lastCheckoutSummary(std::nullopt, std::nullopt, u"mixed"_s, 100, 100),
              u"Último cobro: $1.00 · Pago mixto"_s);
}

// The lines shown must add up to the total charged: 1230 and 1240 each become 1250, and 1250 +
// 1250 = 2500, where the unrounded sum is 2470.
TEST(TicketTotalTest, RoundedLinesAddUpToTheRoundedTotal)
{
    const TicketTotal total
        = TicketTotal::of(std::nullopt, {line(1, 1, 1230), line(1, 1, 1240)}, AutoRoundingConfig {true, true});
    EXPECT_EQ(total.totalCents, 2500);
    EXPECT_EQ(total.displayedCents, (std::vector<qint64> {1250, 1250}));
    EXPECT_EQ(TicketTotal::of(std::nullopt, {}, AutoRoundingConfig {}).totalCents, 0);
}

// A frozen total wins over the sum of the lines, here 9900 against 10000.
TEST(TicketTotalTest, FrozenTotalHoldsAndUnitPriceFallsBack)
{
    Ticket ticket {};
    ticket.frozenTotalCents = 9900;
    EXPECT_EQ(TicketTotal::of(ticket, {line(1, 1, 10000)}, AutoRoundingConfig {false, false}).totalCents, 9900);
    // The discount applies once to the whole line: 3 * 1000 - 500 = 2500.
    const TicketItem discounted = line(3, 1, 1000, u"Leche"_s, 500);
    const TicketTotal total = TicketTotal::of(std::nullopt, {discounted}, AutoRoundingConfig {false, false});
    EXPECT_EQ(total.displayedCents, (std::vector<qint64> {2500}));
    // 2500 / 3 is not a whole number of cents, so the line's own unit price is shown.
    EXPECT_EQ(displayedUnitPriceCents(2500, 1000, 3), 1000) << "$10.00 c/u";
}

struct OversizedTicketCase
{
    const char* name;
    std::vector<TicketItem> lines;
};

class OversizedTicketTotalTest : public testing::TestWithParam<OversizedTicketCase>
{
};

// Lines stored before amounts were bounded once wrapped the total (and the footer's allocation then never
// ended) or showed $0.00 for a line of 10^19 cents: the total is now refused, and every line keeps its own
// amount.
TEST_P(OversizedTicketTotalTest, GivesNoTotalAndEndsForEveryRounding)
{
    for (const AutoRoundingConfig rounding : {AutoRoundingConfig {false, false}, AutoRoundingConfig {true, true}}) {
        const TicketTotal total = TicketTotal::of(std::nullopt, GetParam().lines, rounding);
        // The flag has to be checked along with the total, since a total of 0 is also what an
        // empty ticket gives.
        EXPECT_TRUE(total.tooLarge);
        EXPECT_EQ(total.totalCents, 0);
        EXPECT_EQ(total.displayedCents.size(), GetParam().lines.size());
    }
}

// Each row breaks the limit at a different step. 5e18 fits in a qint64 but twice that does not, so
// the first row overflows in the sum and the second within one line's product. The third exceeds
// the bound by a single cent, and the last has no finite amount to convert to cents.
INSTANTIATE_TEST_SUITE_P(
    Lines, OversizedTicketTotalTest,
    testing::Values(
        OversizedTicketCase {"TwoLinesOf5e18",
                             {line(1, 1, 5'000'000'000'000'000'000), line(1, 1, 5'000'000'000'000'000'000)}},
        OversizedTicketCase {"OneLineOfTwice5e18", {line(2, 1, 5'000'000'000'000'000'000)}},
        OversizedTicketCase {"TwoLinesPastTheBound", {line(1, 1, EntryBounds::MaximumAmountCents), line(1, 1, 1)}},
        OversizedTicketCase {"InfiniteQuantity", {line(std::numeric_limits<double>::infinity(), 1, 100)}}),
    test::CaseName());

// The bound is inclusive, and rounding must not push an amount already at it over the limit.
TEST(TicketTotalTest, ALineAtTheBoundIsCharged)
{
    const TicketTotal total
        = TicketTotal::of(std::nullopt, {line(1, 1, EntryBounds::MaximumAmountCents)}, AutoRoundingConfig {true, true});
    EXPECT_FALSE(total.tooLarge);
    EXPECT_EQ(total.totalCents, EntryBounds::MaximumAmountCents);
}

} // namespace
