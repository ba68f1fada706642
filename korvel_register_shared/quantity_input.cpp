/*
 * Reads a typed quantity and turns large whole numbers into kilograms when the unit is one typed
 * in grams.
 */
#include "korvel_register_shared/quantity_input.h"

#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/quantity_text.h"

namespace korvel {

std::optional<double> quantityFromInputForUnit(const QString& text, const QString& unit)
{
    const std::optional<double> value = QuantityText::read(text);
    if (!value)
        return std::nullopt;
    // Looks at the text, since the value cannot tell "150" (grams) from "150.0" (kilograms as
    // typed).
    const bool whole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(','));
    if (usesGramInput(unit) && whole && *value >= 100)
        return *value / 1000.0;
    return value;
}

} // namespace korvel
