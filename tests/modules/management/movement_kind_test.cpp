/*
 * Checks how an audit entry is turned into the label, detail and amount of a history line, how
 * quantities are written, and how a chosen day becomes time bounds. Each table row is made into an
 * entry by entryOf(), sorted by MovementKind::of(), and the resulting kind is then asked for its
 * texts with the same entry. These checks need no database or screen. The last test switches the
 * time zone of the whole process for a moment and puts it back before it reports anything.
 */
#include "modules/management/presentation/movement_history_screen.h"
#include "modules/management/presentation/movement_kind.h"
#include "support/case_name.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// One audit entry and the three texts it must produce. Rows are filled by position, so adding or
// moving a member means changing every row; empty braces stand for a missing input or an empty
// expected text.
struct KindCase
{
    const char* name;
    // The first thing that sets kinds apart. Sales, cash movements, shift changes, stock and
    // products have their own rules, and an unlisted type such as catalog_import gets the general
    // label with its reason as detail.
    QString entityType;
    // Matters for products: a sale or cost price field makes it a price change, while another
    // field such as name gives the general product change with no detail.
    std::optional<QString> field;
    // Values are stored as text and may be missing or unreadable. A stock entry without its old
    // value cannot show a change, so only its reason is shown.
    std::optional<QString> oldValue;
    // Holds cents for sales and cash, so 12550 reads $125.50, and a decimal quantity for stock. A
    // cash value of x is no number and leaves the amount empty.
    std::optional<QString> newValue;
    // For stock, the reason is weighed together with the direction of the change. A rise after a
    // cancelled sale or a return gets its own label, a fall with a sale reason is a sale exit, and
    // a fall for another reason, such as Merma, is an adjustment. A reason that only repeats the
    // label is left out of the detail, but one that adds a folio is kept in front.
    std::optional<QString> reason;
    std::optional<QString> productName;
    // Short units are written as they are, while a spelled-out one takes the plural: 1 pieza, but
    // 20 piezas. Family stock has no product to take a unit from and is counted in pz.
    std::optional<QString> unit;
    // Cash is stored as a positive number and this type gives the sign: 5000 with cash_out reads
    // -$50.00 and with cash_in $50.00. Another type gets a neutral label.
    std::optional<QString> cashType;
    QString label;
    // Stock has three forms. Sales, cancellations and returns show only the two quantities, as in
    // 1 → 3; entries show what there was, what came in and the total; adjustments show the signed
    // change and what is left.
    QString detail;
    // Expected only for sales and cash with a readable value; the other kinds leave it empty.
    QString amount;
};

// Copies the inputs of a row into an entry and leaves the rest at its defaults. The expected texts
// are not passed on, so they cannot influence the result.
MovementEntry entryOf(const KindCase& row)
{
    MovementEntry entry;
    entry.log.entityType = row.entityType;
    entry.log.fieldName = row.field;
    entry.log.oldValue = row.oldValue;
    entry.log.newValue = row.newValue;
    entry.log.reason = row.reason;
    entry.productName = row.productName;
    entry.productUnit = row.unit;
    entry.cashMovementType = row.cashType;
    return entry;
}

class MovementKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(MovementKindTest, DecidesLabelDetailAndAmount)
{
    const KindCase& row = GetParam();
    const MovementEntry entry = entryOf(row);
    // The kind is chosen once from the entry, but detail() and amount() are given the entry again
    // because they need its values. Pass the same one, or the label and the texts would speak of
    // different movements.
    const MovementKind kind = MovementKind::of(entry);
    EXPECT_EQ(kind.label, row.label);
    EXPECT_EQ(kind.detail(entry), row.detail);
    EXPECT_EQ(kind.amount(entry), row.amount);
}

// Input for the stock and product rows, but found in none of the expected texts: label and detail
// have to do without the product's name.
const QString arroz = u"Arroz"_s;
const QString kg = u"kg"_s;

// The quantity rows also pin rounding. From 0.1 to 5.099999999999999 the difference is not exactly
// 5 in floating point, yet the line must read +5 and a total of 5.1. A count that finds 4 where
// there were 4 is still listed, as an adjustment of +0. A price change without two readable
// amounts repeats its label as detail.
INSTANTIATE_TEST_SUITE_P(
    Rules, MovementKindTest,
    ::testing::Values(
        KindCase {"Sale",
                  u"sale"_s,
                  {},
                  {},
                  u"12550"_s,
                  u"Venta F-1"_s,
                  {},
                  {},
                  {},
                  u"Venta"_s,
                  u"Venta F-1"_s,
                  u"$125.50"_s},
        KindCase {"CashOutTurnsTheSign",
                  u"cash_movement"_s,
                  {},
                  {},
                  u"5000"_s,
                  u"Pago luz"_s,
                  {},
                  {},
                  u"cash_out"_s,
                  u"Salida de dinero"_s,
                  u"Pago luz"_s,
                  u"-$50.00"_s},
        KindCase {"CashIn",
                  u"cash_movement"_s,
                  {},
                  {},
                  u"5000"_s,
                  {},
                  {},
                  {},
                  u"cash_in"_s,
                  u"Entrada de dinero"_s,
                  {},
                  u"$50.00"_s},
        KindCase {"OtherCash",
                  u"cash_movement"_s,
                  {},
                  {},
                  u"x"_s,
                  {},
                  {},
                  {},
                  u"refund"_s,
                  u"Movimiento de dinero"_s,
                  {},
                  {}},
        KindCase {
            "ShiftChange", u"shift_change"_s, {}, {}, {}, u"Turno"_s, {}, {}, {}, u"Cambio de turno"_s, u"Turno"_s, {}},
        KindCase {"CancelledSaleReturnsStock",
                  u"product_stock"_s,
                  {},
                  u"1"_s,
                  u"3"_s,
                  u"Cancelación de venta F-9"_s,
                  arroz,
                  kg,
                  {},
                  u"Producto devuelto por cancelación"_s,
                  u"Cancelación de venta F-9 · 1 → 3"_s,
                  {}},
        KindCase {"ReturnedProduct",
                  u"product_stock"_s,
                  {},
                  u"1"_s,
                  u"2"_s,
                  u"Devolución venta F-2"_s,
                  arroz,
                  kg,
                  {},
                  u"Devolución de producto"_s,
                  u"Devolución venta F-2 · 1 → 2"_s,
                  {}},
        KindCase {"PlainEntry",
                  u"product_stock"_s,
                  {},
                  u"2"_s,
                  u"5"_s,
                  u"Entrada de inventario"_s,
                  arroz,
                  kg,
                  {},
                  u"Entrada de inventario"_s,
                  u"había 2 kg · entrada +3 · total 5 kg"_s,
                  {}},
        KindCase {"EntryWithItsReason",
                  u"product_stock"_s,
                  {},
                  u"2"_s,
                  u"5"_s,
                  u"Entrada de inventario F-7"_s,
                  arroz,
                  kg,
                  {},
                  u"Entrada de inventario"_s,
                  u"Entrada de inventario F-7 · había 2 kg · entrada +3 · total 5 kg"_s,
                  {}},
        KindCase {"EntryFromTheCompanionApp",
                  u"product_stock"_s,
                  {},
                  u"2"_s,
                  u"5"_s,
                  u"Entrada de inventario: proveedor Korvel Inventario"_s,
                  arroz,
                  kg,
                  {},
                  u"Entrada de inventario (Korvel Inventario)"_s,
                  u"había 2 kg · entrada +3 · total 5 kg"_s,
                  {}},
        KindCase {"WatchedCount",
                  u"product_stock"_s,
                  {},
                  u"10"_s,
                  u"8"_s,
                  u"Auditoria Korvel Inventario"_s,
                  arroz,
                  kg,
                  {},
                  u"Inventario (Korvel Inventario)"_s,
                  u"10 kg · ajuste -2 · quedan 8 kg"_s,
                  {}},
        // A spelled-out unit once ran into its number ("20pieza").
        KindCase {"SpelledOutUnitApartAndInThePlural",
                  u"product_stock"_s,
                  {},
                  u"1"_s,
                  u"20"_s,
                  u"Ajuste de inventario"_s,
                  u"Vela"_s,
                  u"pieza"_s,
                  {},
                  u"Ajuste de inventario"_s,
                  u"1 pieza · ajuste +19 · quedan 20 piezas"_s,
                  {}},
        KindCase {"FamilyStockUsesPieces",
                  u"family_stock"_s,
                  {},
                  u"4"_s,
                  u"6"_s,
                  u"Ajuste de inventario"_s,
                  {},
                  {},
                  {},
                  u"Ajuste de inventario"_s,
                  u"4 pz · ajuste +2 · quedan 6 pz"_s,
                  {}},
        KindCase {"NoChangeIsAnAdjustmentOfPlusZero",
                  u"product_stock"_s,
                  {},
                  u"4"_s,
                  u"4"_s,
                  u"Conteo"_s,
                  arroz,
                  kg,
                  {},
                  u"Ajuste de inventario"_s,
                  u"Conteo · 4 kg · ajuste +0 · quedan 4 kg"_s,
                  {}},
        KindCase {"FloatingDeltaRoundsToFive",
                  u"product_stock"_s,
                  {},
                  u"0.1"_s,
                  u"5.099999999999999"_s,
                  u"Entrada de inventario"_s,
                  arroz,
                  kg,
                  {},
                  u"Entrada de inventario"_s,
                  u"había 0.1 kg · entrada +5 · total 5.1 kg"_s,
                  {}},
        KindCase {"SaleTakesStock",
                  u"product_stock"_s,
                  {},
                  u"5"_s,
                  u"3.5"_s,
                  u"Venta F-3"_s,
                  arroz,
                  kg,
                  {},
                  u"Salida por venta"_s,
                  u"Venta F-3 · 5 → 3.5"_s,
                  {}},
        KindCase {"OtherExitIsAnAdjustment",
                  u"product_stock"_s,
                  {},
                  u"5"_s,
                  u"4"_s,
                  u"Merma"_s,
                  arroz,
                  kg,
                  {},
                  u"Ajuste de inventario"_s,
                  u"Merma · 5 kg · ajuste -1 · quedan 4 kg"_s,
                  {}},
        KindCase {"UnreadableStockShowsTheReason",
                  u"product_stock"_s,
                  {},
                  {},
                  u"4"_s,
                  u"Importado"_s,
                  arroz,
                  kg,
                  {},
                  u"Ajuste de inventario"_s,
                  u"Importado"_s,
                  {}},
        KindCase {"PriceChange",
                  u"product"_s,
                  u"salePriceCents"_s,
                  u"1200"_s,
                  u"1500"_s,
                  {},
                  arroz,
                  kg,
                  {},
                  u"Cambio de precio"_s,
                  u"$12.00 → $15.00"_s,
                  {}},
        KindCase {"PriceChangeWithoutNumbers",
                  u"product"_s,
                  u"costPriceCents"_s,
                  {},
                  u"x"_s,
                  {},
                  arroz,
                  kg,
                  {},
                  u"Cambio de precio"_s,
                  u"Cambio de precio"_s,
                  {}},
        KindCase {"ProductCreated",
                  u"product"_s,
                  {},
                  {},
                  {},
                  u"Producto creado"_s,
                  arroz,
                  kg,
                  {},
                  u"Alta de producto"_s,
                  u"Producto creado"_s,
                  {}},
        KindCase {"OtherProductChange",
                  u"product"_s,
                  u"name"_s,
                  u"A"_s,
                  u"B"_s,
                  {},
                  arroz,
                  kg,
                  {},
                  u"Cambio de producto"_s,
                  {},
                  {}},
        KindCase {"AnythingElse",
                  u"catalog_import"_s,
                  {},
                  {},
                  {},
                  u"Catálogo"_s,
                  {},
                  {},
                  {},
                  u"Movimiento"_s,
                  u"Catálogo"_s,
                  {}}),
    CaseName());

// A number and the text a history line writes for it, without any unit.
struct QuantityCase
{
    const char* name;
    double value;
    QString text;
};

class MovementQuantityTest : public ::testing::TestWithParam<QuantityCase>
{
};

TEST_P(MovementQuantityTest, WritesWholeNumbersBareAndOthersWithUpToThreeDecimals)
{
    // Rounding to three decimals comes before the check for a whole number, so 4.999999999999999
    // reads 5 and not 5.000. Fractions lose their trailing zeros, and the sign is kept, as in
    // -0.25.
    EXPECT_EQ(MovementKind::quantity(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, MovementQuantityTest,
                         ::testing::Values(QuantityCase {"Whole", 5, u"5"_s},
                                           QuantityCase {"NegativeWhole", -3, u"-3"_s},
                                           QuantityCase {"Half", 1.5, u"1.5"_s},
                                           QuantityCase {"ThreeDecimals", 0.125, u"0.125"_s},
                                           QuantityCase {"AlmostWhole", 4.999999999999999, u"5"_s},
                                           QuantityCase {"NegativeFraction", -0.25, u"-0.25"_s}),
                         CaseName());

// Guards the upper bound of a day against being computed as 24 hours after its start. On a day
// when the clocks go forward, that would reach one hour into the next day and list movements that
// do not belong there.
TEST(MovementRangeTest, ADayOfTwentyThreeHoursIsCoveredExactly)
{
    // Remembers whether the variable was set at all, because an unset TZ and an empty one mean
    // different things and each has to be restored as it was.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Tijuana");
    // Makes the C library read the changed variable; without it, local times could still follow
    // the previous zone.
    tzset();
    // The clocks go forward in this zone during the early hours of this day, so it lasts 23 hours.
    const QDate springForward(2025, 3, 9);
    // The offset from UTC differs between the two midnights only if the system knows the zone's
    // rules. Without that data the day would have 24 hours and the test would fail for a reason
    // unrelated to the code.
    const bool zoneKnown
        = springForward.startOfDay().offsetFromUtc() != QDate(2025, 3, 10).startOfDay().offsetFromUtc();
    // The same day as both ends is how a single day is asked for; the upper bound is the midnight
    // that follows it.
    const auto [from, to] = MovementHistoryScreen::rangeBounds({springForward, springForward});
    const qint64 span = from.secsTo(to);
    // Local midnights depend on the current zone, so everything that needs them is worked out
    // before the old zone returns.
    const QDateTime nextMidnight = QDate(2025, 3, 10).startOfDay();
    // Kept as a plain bool, so the check at the end no longer touches local times.
    const bool endsAtMidnight = to == nextMidnight;
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    // The old zone is back in force before the skip and the expectations, so no way out of the
    // test leaves the changed zone to the tests that follow.
    tzset();
    if (!zoneKnown)
        GTEST_SKIP() << "no time-zone data for America/Tijuana";
    // 23 * 3600 = 82800 seconds; a fixed day of 86400 would be one hour too long.
    EXPECT_EQ(span, 23 * 3'600);
    EXPECT_TRUE(endsAtMidnight);
}

} // namespace
} // namespace korvel::test
