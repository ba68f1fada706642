/*
 * Pins how typed quantities are read, first as plain text and then for a unit of sale. Each text
 * gives a number, a blank without complaint, or a refusal that tells the user what to write
 * instead.
 */
#include "korvel_register_shared/quantity_input.h"
#include "korvel_register_shared/quantity_text.h"
#include "support/case_name.h"

#include <QString>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// The text, the value it reads as, and the refusal shown to the user. An empty read with an empty
// refusal is the blank case.
struct QuantityCase
{
    const char* name;
    const char* text;
    std::optional<double> read;
    /** The refusal; empty when the text reads or is blank. */
    const char* refusal = "";
};

class QuantityTextTest : public testing::TestWithParam<QuantityCase>
{
};

// Every quantity of a screen or a file is read here: as the owner wrote it, or refused in words.
TEST_P(QuantityTextTest, ReadsTheQuantityOrSaysWhyNot)
{
    const QuantityCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(QuantityText::read(text), c.read);
    const QString refusal = QString::fromUtf8(c.refusal);
    // "no number" is a marker within the table, replaced by the shared message, so that its
    // wording is not repeated in each row. The other refusals are compared word for word because
    // they quote the typed digits.
    EXPECT_EQ(QuantityText::refusal(text), refusal == u"no number" ? QuantityText::unreadableMessage() : refusal);
}

// A comma is a decimal sign unless it could separate thousands: "2,500" is refused, while "0,125"
// reads as 0.125 because no thousands group starts with a lone zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityTextTest,
    testing::Values(QuantityCase {"Whole", "40", 40}, QuantityCase {"DecimalPoint", " 2.5 ", 2.5},
                    QuantityCase {"DecimalComma", "2,5", 2.5}, QuantityCase {"TwoDecimalsWithAComma", "0,75", 0.75},
                    QuantityCase {"ThreeDecimalsOfLessThanOne", "0,125", 0.125},
                    QuantityCase {"LeadingPoint", ".5", 0.5}, QuantityCase {"Negative", "-3", -3},
                    QuantityCase {"Blank", "  ", std::nullopt},
                    // A shop owner's two thousand five hundred, never 2.5.
                    QuantityCase {"ThousandsComma", "2,500", std::nullopt,
                                  "Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal)."},
                    QuantityCase {"ThousandsCommaOfOne", "1,000", std::nullopt,
                                  "Escribe 1000 (sin coma de miles) o 1.000 (con punto decimal)."},
                    QuantityCase {"Letters", "abc", std::nullopt, "no number"},
                    QuantityCase {"ThousandsAndDecimals", "1,000.50", std::nullopt, "no number"},
                    QuantityCase {"ArabicIndicDigits", "\u0661\u0662", std::nullopt, "no number"},
                    QuantityCase {"Exponent", "1e-9", std::nullopt, "no number"},
                    QuantityCase {"Infinity", "inf", std::nullopt, "no number"},
                    QuantityCase {"NotANumber", "nan", std::nullopt, "no number"},
                    QuantityCase {"TwoCommas", "1,2,3", std::nullopt, "no number"}),
    test::CaseName());

// As above, with the unit that decides whether a whole number may mean grams.
struct UnitCase
{
    const char* name;
    const char* text;
    const char* unit;
    std::optional<double> read;
};

class QuantityForUnitTest : public testing::TestWithParam<UnitCase>
{
};

// The till's quantities are the same text: grams only where a whole number of 100 or more is typed for kilos.
TEST_P(QuantityForUnitTest, ReadsTheTillsQuantity)
{
    const UnitCase& c = GetParam();
    EXPECT_EQ(quantityFromInputForUnit(QString::fromUtf8(c.text), QString::fromUtf8(c.unit)), c.read);
}

// 150 typed for kilos is taken as grams and gives 0.15. 1.5 is not whole, so it stays in kilos,
// and 3 pieces are left as typed. The unit does not soften the refusal of "2,500".
INSTANTIATE_TEST_SUITE_P(Texts, QuantityForUnitTest,
                         testing::Values(UnitCase {"Grams", "150", "kg", 0.15},
                                         UnitCase {"KilosWithAComma", "1,5", "kg", 1.5},
                                         UnitCase {"ThousandsCommaOfKilos", "2,500", "kg", std::nullopt},
                                         UnitCase {"Pieces", "3", "pieza", 3}),
                         test::CaseName());

} // namespace
