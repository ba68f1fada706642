/*
 * Maps one item from and to JSON and words the refusal of a negative price. Reading throws at the
 * first member that is absent or of the wrong kind, so no half-read item is returned. The names
 * and order that toJson() writes are part of the signed form, and changing them makes existing
 * catalogues fail.
 */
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
    item.unit = requiredCatalogText(json, u"unit");
    return item;
}

KorvelJsonObject KorvelCatalogItem::toJson() const
{
    KorvelJsonObject json {{QStringLiteral("distributionProductId"), distributionProductId},
                           {QStringLiteral("upc"), upc},
                           {QStringLiteral("name"), name}};
    // Added between name and price because the order of insertion is the order signed. An unset
    // brand is left out and not written as null.
    if (brand)
        json.insert(QStringLiteral("brand"), *brand);
    if (category)
        json.insert(QStringLiteral("category"), *category);
    json.insert(QStringLiteral("priceCents"), priceCents);
    json.insert(QStringLiteral("unit"), unit);
    return json;
}

QString KorvelCatalogItem::lineName() const
{
    // Joined with + and not with arg(), so a "%1" inside the supplier's name is shown as it
    // stands.
    return QStringLiteral("«") + name + QStringLiteral("» (código ") + distributionProductId + u')';
}

QString KorvelCatalogItem::negativePriceMessage() const
{
    return QStringLiteral("El precio de ") + lineName()
        + QStringLiteral(" es negativo. Pide a tu proveedor un catálogo corregido.");
}

} // namespace korvel
