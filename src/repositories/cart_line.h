#pragma once

#include "database/tables/products_table.h"

#include <QString>
#include <optional>

namespace korvel {

/** One line handed to SalesRepository::checkout: a product as read at checkout and what is charged for it. */
struct CartLine
{
    Product product;
    /** In the product's unit. */
    double quantity = 0;
    /** Line discount in cents. */
    qint64 discountCents = 0;
    /** Stored as the sale line's adjustment label (the ticket line's note). */
    std::optional<QString> adjustment;
    /** Unit price charged in cents; the product's sale price when absent. */
    std::optional<qint64> unitPriceCents;

    /** The unit price charged: unitPriceCents, else the product's sale price. */
    qint64 unitPrice() const { return unitPriceCents.value_or(product.salePriceCents); }
    /**
     * round(unit price × quantity), halves away from zero, before the line discount. Throws ArgumentError
     * (CheckedCents::tooLargeMessage()) when it does not fit in 64-bit cents.
     */
    qint64 grossCents() const;
    /** grossCents() − the line discount; the same refusal when the difference does not fit. */
    qint64 subtotalCents() const;
    /** The tax contained in the subtotal (prices include tax); 0 without a tax rate. */
    qint64 embeddedTaxCents() const;
};

} // namespace korvel
