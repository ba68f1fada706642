#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * Reads a typed quantity in a product's unit as every quantity is read (QuantityText: "2,5" is 2.5, "2,500"
 * and anything that is no plain decimal number give nothing). For kilogram units a whole number of 100 or
 * more without a point or comma is grams (150 gives 0.15 kg). The sign is not checked: callers require a
 * quantity above zero.
 */
std::optional<double> quantityFromInputForUnit(const QString& text, const QString& unit);

} // namespace korvel
