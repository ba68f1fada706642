#include "core/security/korvel_catalog_item.h"

#include "core/security/catalog_format_error.h"

#include <QRegularExpression>

namespace korvel {

namespace {

QString requiredText(const KorvelJsonObject& json, QStringView key)
{
    const KorvelJsonValue value = json.value(key);
    if (!value.isString())
        throw CatalogFormatError::untrusted();
    return value.text();
}

std::optional<QString> optionalText(const KorvelJsonObject& json, QStringView key)
{
    const KorvelJsonValue value = json.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CatalogFormatError::untrusted();
    return value.text();
}

/** Only a plain integer written without point or exponent counts: 1250.0 and 1e3 are refused. */
qint64 requiredInteger(const KorvelJsonObject& json, QStringView key)
{
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    const KorvelJsonValue value = json.value(key);
    const std::optional<qint64> number = value.toInt64();
    if (!value.isNumber() || !integer.match(value.text()).hasMatch() || !number
        || QString::number(*number) != value.text()) {
        throw CatalogFormatError::untrusted();
    }
    return *number;
}

} // namespace

KorvelCatalogItem KorvelCatalogItem::fromJson(const KorvelJsonObject& json)
{
    KorvelCatalogItem item;
    item.distributionProductId = requiredText(json, u"distributionProductId");
    item.upc = requiredText(json, u"upc");
    item.name = requiredText(json, u"name");
    item.brand = optionalText(json, u"brand");
    item.category = optionalText(json, u"category");
    item.priceCents = requiredInteger(json, u"priceCents");
    item.unit = requiredText(json, u"unit");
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
