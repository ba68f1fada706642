#pragma once

#include "database/tables/products_table.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * Where the goods of a product are counted, the one answer every availability check and every stock move
 * asks (InventoryRepository::stockPlaceOf): first the product that holds its stock now (a duplicate archived
 * by a merge stands for the product the merge sent its stock to), then the stock that holder sells from
 * (SellingStock: its family's shared pool, or its own stock row).
 */
struct StockPlace
{
    /** The product whose stock stands for the goods: the product itself unless a merge retired it. */
    Product holder;
    /** The family whose shared pool holds the goods, or nothing when the holder keeps its own stock. */
    std::optional<QString> familyId;

    /** Whether goods counted here and goods counted at @p other are one stock. */
    bool sameStockAs(const StockPlace& other) const
    {
        return familyId ? familyId == other.familyId : !other.familyId && holder.id == other.holder.id;
    }
};

} // namespace korvel
