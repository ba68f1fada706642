#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * Reads a typed quantity in a product's unit: trimmed, "," taken as ".", a leading "." read as "0.".
 * For kilogram units a whole number of 100 or more without a point is grams (150 gives 0.15 kg).
 * Nothing for text that is not a plain decimal number or whose value is not finite. The sign is not
 * checked: callers require a quantity above zero.
 */
std::optional<double> quantityFromInputForUnit(const QString& text, const QString& unit);

} // namespace korvel
