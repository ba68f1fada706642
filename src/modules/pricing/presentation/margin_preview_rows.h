#pragma once

#include <optional>

#include "database/tables/products_table.h"
#include "korvel_register_shared/pricing_rules.h"
#include "modules/pricing/application/margin_rule.h"

class QWidget;

namespace korvel {

/** The rows of the mass update's preview lists. */
class MarginPreviewRows
{
public:
    /**
     * A product with a cost: "Compra $c (p%) · actual $s" and its "Nueva venta" @p newPriceCents, orange when
     * it is below the current price; red with "—" and the bound's message when there is no new price.
     */
    static QWidget* priceRow(const Product& product, const MarginRule& rule, std::optional<qint64> newPriceCents);
    /** A product without a cost: its sale price and the rule, and the "Costo a asignar" or "Sin costo". */
    static QWidget* noCostRow(const Product& product, const MarginRule& rule, PricingMethod method);
};

} // namespace korvel
