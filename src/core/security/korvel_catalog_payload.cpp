/*
 * Reads a catalogue from parsed JSON and writes it back for the signature check. Reading proves
 * only the shape: CatalogCodec verifies the signature afterwards, over what toJson() gives. A
 * member that is not read here is therefore neither covered by that check nor passed on.
 */
#include "core/security/korvel_catalog_payload.h"

#include "core/security/catalog_format_error.h"
#include "core/security/catalog_json_fields.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/crypto.h"

namespace korvel {

KorvelCatalogPayload KorvelCatalogPayload::fromJson(const KorvelJsonObject& json)
{
    KorvelCatalogPayload payload;
    payload.supplierBusinessName = requiredCatalogText(json, u"supplierBusinessName");
    payload.supplierInstallationId = requiredCatalogText(json, u"supplierInstallationId");
    payload.supplierInstallationPublicKey = requiredCatalogText(json, u"supplierInstallationPublicKey");
    const std::optional<CatalogIssueTime> issuedAt = CatalogIssueTime::parse(requiredCatalogText(json, u"issuedAt"));
    if (!issuedAt)
        throw CatalogFormatError::untrusted();
    // Only the instant is kept, not its spelling: an issue time of 10:00+02:00 is written back as
    // 08:00:00.000Z, and that is the text the signature has to cover.
    payload.issuedAt = *issuedAt;
    const KorvelJsonValue items = json.value(u"items");
    if (!items.isArray())
        throw CatalogFormatError::untrusted();
    // One bad element refuses the whole catalogue, while an empty array gives a catalogue without
    // items.
    for (const KorvelJsonValue& item : items.toArray()) {
        if (!item.isObject())
            throw CatalogFormatError::untrusted();
        payload.items.append(KorvelCatalogItem::fromJson(item.toObject()));
    }
    return payload;
}

KorvelJsonObject KorvelCatalogPayload::toJson() const
{
    KorvelJsonArray itemsJson;
    itemsJson.reserve(static_cast<size_t>(items.size()));
    for (const KorvelCatalogItem& item : items)
        itemsJson.emplace_back(item.toJson());
    // canonicalJson() sorts these members, so their order here does not affect the signature; the
    // order of the items does.
    return {{QStringLiteral("supplierBusinessName"), supplierBusinessName},
            {QStringLiteral("supplierInstallationId"), supplierInstallationId},
            {QStringLiteral("supplierInstallationPublicKey"), supplierInstallationPublicKey},
            {QStringLiteral("issuedAt"), issuedAt.toIsoText()},
            {QStringLiteral("items"), KorvelJsonValue(std::move(itemsJson))}};
}

QString KorvelCatalogPayload::keyFingerprint() const
{
    const QByteArray key = crypto::base64Decode(supplierInstallationPublicKey).value_or(QByteArray());
    // If hashing fails, eight zero bytes take the digest's place, so the text still has its four
    // groups: 0000-0000-0000-0000.
    const QByteArray digest = crypto::sha256(key).value_or(QByteArray(8, '\0')).left(8);
    const QString hex = QString::fromLatin1(digest.toHex()).toUpper();
    return QStringList {hex.mid(0, 4), hex.mid(4, 4), hex.mid(8, 4), hex.mid(12, 4)}.join(u'-');
}

} // namespace korvel
