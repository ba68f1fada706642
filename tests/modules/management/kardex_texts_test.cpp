/*
 * Pins the texts that the stock history shows: quantities, audited values, labels of fields and
 * movements, and the movement type worked out for an entry. The functions under test are static
 * and need neither a database nor a window, so these are plain input and output checks. Expected
 * texts are UTF-8 literals, converted with fromUtf8() so that accents compare correctly.
 */
#include "modules/management/application/kardex_texts.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct QtyCase
{
    const char* name;
    double value;
    const char* text;
};

class KardexQuantityText : public ::testing::TestWithParam<QtyCase>
{
};

TEST_P(KardexQuantityText, DropsNeedlessDecimals)
{
    // At most three decimals are kept and trailing zeros are dropped: 1.0004 rounds to 1.000 and
    // reads 1. A value such as -0.0001 rounds to zero and must lose its minus sign too.
    EXPECT_EQ(KardexTexts::qty(GetParam().value), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Values, KardexQuantityText,
                         ::testing::Values(QtyCase {"Half", 2.5, "2.5"}, QtyCase {"ThreeDecimals", 0.125, "0.125"},
                                           QtyCase {"Negative", -1.75, "-1.75"}, QtyCase {"RoundsToWhole", 1.0004, "1"},
                                           QtyCase {"Whole", 5, "5"}, QtyCase {"NegativeWhole", -3, "-3"},
                                           QtyCase {"Zero", 0, "0"}, QtyCase {"TinyNegative", -0.0001, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AuditValueCase
{
    const char* name;
    // The field name decides the format: the Cents rows are read as money and the Bps row as a
    // percentage.
    std::optional<QString> field;
    // Audited values are stored as text, whatever they stand for; empty means that nothing was
    // recorded.
    std::optional<QString> value;
    const char* text;
};

class KardexAuditValue : public ::testing::TestWithParam<AuditValueCase>
{
};

TEST_P(KardexAuditValue, ShowsMoneyPercentsOrTheValue)
{
    // 1550 cents read $15.50 and 1600 basis points read 16.00%. The text 12.5 is no whole number
    // of cents, so it is shown as it stands instead of being rounded or dropped. A missing value
    // and an empty one give the same words.
    EXPECT_EQ(KardexTexts::auditValue(GetParam().field, GetParam().value), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Values, KardexAuditValue,
    ::testing::Values(AuditValueCase {"Cents", QStringLiteral("salePriceCents"), QStringLiteral("1550"), "$15.50"},
                      AuditValueCase {"Bps", QStringLiteral("taxRateBps"), QStringLiteral("1600"), "16.00%"},
                      AuditValueCase {"CentsNotWhole", QStringLiteral("costPriceCents"), QStringLiteral("12.5"),
                                      "12.5"},
                      AuditValueCase {"Empty", QStringLiteral("name"), QString(), "Sin valor"},
                      AuditValueCase {"Absent", std::nullopt, std::nullopt, "Sin valor"},
                      AuditValueCase {"Text", QStringLiteral("archived"), QStringLiteral("true"), "true"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KardexTexts, FieldAndMovementLabels)
{
    // A family's suggested price shares the label of the product's own price. A field without a
    // label shows its raw name, and an entry without a field gets a general word.
    const std::pair<std::optional<QString>, const char*> fields[] = {
        {QStringLiteral("salePriceCents"), "Precio de venta"},
        {QStringLiteral("suggestedSalePriceCents"), "Precio de venta"},
        {QStringLiteral("suggestedCostPriceCents"), "Costo de compra"},
        {QStringLiteral("suggestedMarginBps"), "Margen"},
        {QStringLiteral("active"), "Estado activo"},
        {QStringLiteral("imagePath"), "imagePath"},
        {std::nullopt, "Actividad"},
    };
    for (const auto& [field, label] : fields)
        EXPECT_EQ(KardexTexts::fieldLabel(field), QString::fromUtf8(label)) << field.value_or(QString()).toStdString();

    // The last row is an unknown type, which falls back on the general label instead of showing
    // its code.
    const std::pair<const char*, const char*> movements[] = {
        {"receipt", "Entrada de inventario"}, {"sale_cancellation", "Cancelación de venta"}, {"return", "Devolución"},
        {"release", "Liberación de reserva"}, {"something", "Movimiento de inventario"},
    };
    for (const auto& [type, label] : movements)
        EXPECT_EQ(KardexTexts::movementLabel(QString::fromUtf8(type)), QString::fromUtf8(label)) << type;
}

TEST(KardexTexts, MovementTypeFallsBackOnTheReasonAndChange)
{
    // Fills in only the four inputs that decide the type; the rest of the entry keeps its
    // defaults.
    const auto typeOf = [](std::optional<QString> stored, std::optional<QString> reason, double before, double after) {
        KardexEntry entry;
        entry.log.movementType = std::move(stored);
        entry.log.reason = std::move(reason);
        entry.quantityBefore = before;
        entry.quantityAfter = after;
        return KardexTexts::movementType(entry);
    };
    // A stored receipt wins over both a reason that speaks of a sale and a falling quantity.
    EXPECT_EQ(typeOf(QStringLiteral("receipt"), QStringLiteral("Venta V1"), 5, 4), QStringLiteral("receipt"));
    // Without a stored type, a sale reason is recognised first; only then does the direction of
    // the change decide.
    EXPECT_EQ(typeOf(std::nullopt, QStringLiteral("Venta V000123"), 5, 4), QStringLiteral("sale"));
    EXPECT_EQ(typeOf(std::nullopt, QStringLiteral("Conteo"), 5, 4), QStringLiteral("adjustment_out"));
    // Equal quantities count as an entry, since nothing went out.
    EXPECT_EQ(typeOf(std::nullopt, std::nullopt, 5, 5), QStringLiteral("adjustment_in"));
    // Counts that lowered the stock were once stored as entries: the change tells which way they went.
    EXPECT_EQ(typeOf(QStringLiteral("adjustment_in"), QStringLiteral("Fijar existencia exacta"), 10, 4),
              QStringLiteral("adjustment_out"));
    EXPECT_EQ(typeOf(QStringLiteral("adjustment_out"), std::nullopt, 4, 10), QStringLiteral("adjustment_in"));
    // With no change there is no direction to correct, so the stored adjustment stays.
    EXPECT_EQ(typeOf(QStringLiteral("adjustment_in"), std::nullopt, 4, 4), QStringLiteral("adjustment_in"));
}

} // namespace
