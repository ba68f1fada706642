/*
 * Reads single members by strict kind and throws on a mismatch instead of converting, so a price
 * in quotes is refused.
 */
#include "core/security/catalog_json_fields.h"

#include "core/security/catalog_format_error.h"

#include <QRegularExpression>

namespace korvel {

QString requiredCatalogText(const KorvelJsonObject& json, QStringView key)
{
    const KorvelJsonValue value = json.value(key);
    if (!value.isString())
        throw CatalogFormatError::untrusted();
    return value.text();
}

// Null and absent both come back as nothing, so they look the same once the payload is rebuilt for
// the signature.
std::optional<QString> optionalCatalogText(const KorvelJsonObject& json, QStringView key)
{
    const KorvelJsonValue value = json.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CatalogFormatError::untrusted();
    return value.text();
}

qint64 requiredCatalogInteger(const KorvelJsonObject& json, QStringView key)
{
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    const KorvelJsonValue value = json.value(key);
    const std::optional<qint64> number = value.toInt64();
    // The pattern alone would let "-0" through; comparing with the number written back refuses it,
    // as it does any text the canonical form would not repeat digit for digit.
    if (!value.isNumber() || !integer.match(value.text()).hasMatch() || !number
        || QString::number(*number) != value.text()) {
        throw CatalogFormatError::untrusted();
    }
    return *number;
}

} // namespace korvel
