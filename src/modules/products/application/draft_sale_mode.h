#pragma once

#include "database/tables/sale_modes_table.h"
#include "repositories/product_inputs.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * A sale mode typed into the product form before its product exists (or as read from a stored row,
 * for the chips): stored only when the form saves. Quantities are in the product's unit, prices in
 * cents.
 */
struct DraftSaleMode
{
    /** "preset", "weight", "amount", "promotion" or "wholesale_threshold". */
    QString modeType;
    std::optional<QString> label;
    std::optional<double> presetQuantity;
    std::optional<qint64> presetPriceCents;
    std::optional<double> allowedIncrement;
    bool autoApply = false;

    static DraftSaleMode fromStored(const SaleMode& mode);
    /** The row to add for @p productId, with sort order 0. */
    NewSaleMode toNewSaleMode(const QString& productId) const;

    bool operator==(const DraftSaleMode&) const = default;
};

} // namespace korvel
