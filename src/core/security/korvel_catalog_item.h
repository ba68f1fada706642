#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <QString>
#include <optional>

namespace korvel {

/** One item of a supplier catalogue: the supplier's product with the price it charges the shop. */
class KorvelCatalogItem
{
public:
    /** The supplier's own product identifier. */
    QString distributionProductId;
    /** The product's barcode as the supplier knows it; may be blank. */
    QString upc;
    QString name;
    std::optional<QString> brand;
    std::optional<QString> category;
    /** What the supplier charges the shop, in cents: the shop's cost. */
    qint64 priceCents = 0;
    QString unit;

    /**
     * Reads an item. Every member but "brand" and "category" is required; those two are texts or null.
     * "priceCents" must be written as a plain integer (no point, no exponent, no text) of 0 or more. Other members
     * are ignored. Throws CatalogFormatError.
     */
    static KorvelCatalogItem fromJson(const KorvelJsonObject& json);
    /** The members in their fixed order; "brand" and "category" only when they are set. */
    KorvelJsonObject toJson() const;

    bool operator==(const KorvelCatalogItem&) const = default;
};

} // namespace korvel
