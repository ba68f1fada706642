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
     * "priceCents" must be written as a plain integer (no point, no exponent, no text); whether its value may
     * stand is judged once the signature says who wrote it (CatalogCodec). Other members are ignored. Throws
     * CatalogFormatError.
     */
    static KorvelCatalogItem fromJson(const KorvelJsonObject& json);
    /** The members in their fixed order; "brand" and "category" only when they are set. */
    KorvelJsonObject toJson() const;

    /** How a refusal names the item to the owner: its name and the supplier's code, «Arroz» (código d-1). */
    QString lineName() const;
    /** The refusal of an item priced below zero, naming it. */
    QString negativePriceMessage() const;

    bool operator==(const KorvelCatalogItem&) const = default;
};

} // namespace korvel
