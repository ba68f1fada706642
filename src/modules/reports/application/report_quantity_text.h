#pragma once

#include <QString>

namespace korvel {

/** A quantity of the "Reportes" rows: no decimals when whole, else exactly two (1.5 gives 1.50). */
QString reportQuantityText(double quantity);

/**
 * A stock or average of the detailed tabs: no decimals when whole, else exactly three, then a blank and
 * the unit trimmed when it is not blank (12 and "pieza" give "12 pieza"; 0.5 and "kg" give "0.500 kg").
 */
QString stockLabel(const QString& unit, double quantity);

} // namespace korvel
