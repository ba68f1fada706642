#pragma once

#include "modules/products/application/draft_sale_mode.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * The text of a sale-mode chip, its parts joined with " · ": an automatic promotion labelled
 * "3 por 15" for 3 pieces at 1500 cents reads "3 por 15 · 3 pzas · $15.00 · Automática"; a weight
 * mode without a label stepping by 0.25 reads "Por peso · múltiplos de 0.25".
 */
QString saleModeSummary(const DraftSaleMode& mode);

/**
 * What a fixed-price presentation will deduct, for the hint under its price: "Descontará aprox. 500 g
 * según $20.00 por kg." for 1000 cents on a product of 2000 cents per kg; kilogram units are written
 * in whole grams, others as the quantity and the unit ("0.25 pieza"). Nothing when the sale price is
 * absent or not above 0.
 */
std::optional<QString> presetEstimateText(qint64 fixedPriceCents, std::optional<qint64> salePriceCents,
                                          const QString& unit);

} // namespace korvel
