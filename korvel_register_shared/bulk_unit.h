#pragma once

#include <QString>

namespace korvel {

/**
 * True when a product with this unit is sold by any real quantity (weight, volume, length): the unit,
 * trimmed and lower-cased, is one of kg, kilo(s), kilogramo(s), g, gr, gramo(s), l, lt, litro(s),
 * m, metro(s).
 */
bool isBulkUnit(const QString& unit);

/** True for the kilogram words (kg, kilo, kilos, kilogramo, kilogramos), for which typed grams are read. */
bool usesGramInput(const QString& unit);

} // namespace korvel
