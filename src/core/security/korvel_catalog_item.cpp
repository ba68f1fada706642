#include "core/security/korvel_catalog_item.h"

#include "core/security/catalog_format_error.h"
#include "core/security/catalog_json_fields.h"

namespace korvel {

KorvelCatalogItem KorvelCatalogItem::fromJson(const KorvelJsonObject& json)
{
    KorvelCatalogItem item;
    item.distributionProductId = requiredCatalogText(json, u"distributionProductId");
    item.upc = requiredCatalogText(json, u"upc");
    item.name = requiredCatalogText(json, u"name");
    item.brand = optionalCatalogText(json, u"brand");
    item.category = optionalCatalogText(json, u"category");
    item.priceCents = requiredCatalogInteger(json, u"priceCents");
    // It becomes a product's cost and first sale price: below zero it is no price.
    if (item.priceCents < 0)
        throw CatalogFormatError::untrusted();
    item.unit = requiredCatalogText(json, u"unit");
    return item;
}

KorvelJsonObject KorvelCatalogItem::toJson() const
{
    KorvelJsonObject json {{QStringLiteral("distributionProductId"), distributionProductId},
                           {QStringLiteral("upc"), upc},
                           {QStringLiteral("name"), name}};
    if (brand)
        json.insert(QStringLiteral("brand"), *brand);
    if (category)
        json.insert(QStringLiteral("category"), *category);
    json.insert(QStringLiteral("priceCents"), priceCents);
    json.insert(QStringLiteral("unit"), unit);
    return json;
}

} // namespace korvel
