/*
 * Checks how a number and its noun are joined into Spanish text with the right grammatical number.
 * One test gives a whole count with both forms of the noun; the other gives a quantity with one
 * form of the unit, whose plural has to be worked out.
 */
#include "core/utils/counted_text.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct CountCase
{
    qint64 count;
    const char16_t* expected;
};

// Only one (either sign) takes the singular; zero and fractions-rounded-away counts read as plural.
TEST(CountedTextTest, TakesTheSingularForExactlyOne)
{
    // The whole number decides, not its last digit: 21 and 101 end in 1 and still read "lotes".
    const CountCase cases[] = {
        {0, u"0 lotes"},   {1, u"1 lote"},    {2, u"2 lotes"},   {-1, u"-1 lote"},
        {-2, u"-2 lotes"}, {11, u"11 lotes"}, {21, u"21 lotes"}, {101, u"101 lotes"},
    };
    for (const CountCase& row : cases)
        EXPECT_EQ(CountedText::of(row.count, QStringLiteral("lote"), QStringLiteral("lotes")),
                  QString::fromUtf16(row.expected))
            << row.count;
}

// "20pieza" once ran the number into a singular unit.
TEST(CountedTextTest, WritesAQuantityApartFromItsUnitInTheRightNumber)
{
    struct UnitCase
    {
        const char16_t* quantityText;
        double quantity;
        const char16_t* unit;
        const char16_t* expected;
    };
    // Not every unit gains an "s": "kg", "pz", the plural "litros" and the phrase "rollo de papel"
    // stay as given. A trailing space goes before the ending is added, and an empty unit leaves
    // the number with no space after it.
    const UnitCase cases[] = {
        {u"20", 20, u"pieza", u"20 piezas"},
        {u"1", 1, u"pieza", u"1 pieza"},
        {u"0", 0, u"pieza", u"0 piezas"},
        {u"-1", -1, u"pieza", u"-1 pieza"},
        {u"2.5", 2.5, u"metro", u"2.5 metros"},
        {u"1.5", 1.5, u"kg", u"1.5 kg"},
        {u"4", 4, u"pz", u"4 pz"},
        {u"3", 3, u"litros", u"3 litros"},
        {u"2", 2, u"rollo de papel", u"2 rollo de papel"},
        {u"7", 7, u"", u"7"},
        {u"2", 2, u"paquete ", u"2 paquetes"},
    };
    for (const UnitCase& row : cases)
        EXPECT_EQ(CountedText::quantityWithUnit(QString::fromUtf16(row.quantityText), row.quantity,
                                                QString::fromUtf16(row.unit)),
                  QString::fromUtf16(row.expected))
            << QString::fromUtf16(row.unit).toStdString();
}

} // namespace
} // namespace korvel
