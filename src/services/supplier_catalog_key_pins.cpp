/*
 * Remembers the first key applied for each supplier installation in a single preferences text. The
 * text is parsed again for every lookup and written back whole for a new pin, so no copy in memory
 * can fall behind it. Comparing a catalogue's key with the pinned one is left to the callers.
 */
#include "services/supplier_catalog_key_pins.h"

#include "core/security/korvel_catalog_payload.h"
#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_register_shared/preferences.h"

namespace korvel {

namespace {

KorvelJsonObject storedPins(const Preferences& preferences)
{
    const QString text = preferences.stringValue(PreferenceKey::SupplierCatalogKeys);
    if (text.isEmpty())
        return {};
    try {
        return decodeKorvelJson(text);
    } catch (const KorvelError&) {
        return {};
    }
}

} // namespace

SupplierCatalogKeyPins::SupplierCatalogKeyPins(Preferences& preferences)
    : _preferences(preferences)
{ }

std::optional<QString> SupplierCatalogKeyPins::pinnedKey(const QString& installationId) const
{
    const QHash<QString, QString> keys = pinnedKeys();
    const auto found = keys.constFind(installationId);
    return found == keys.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QHash<QString, QString> SupplierCatalogKeyPins::pinnedKeys() const
{
    QHash<QString, QString> keys;
    for (const auto& [installationId, pin] : storedPins(_preferences)) {
        // An entry without a text publicKey is left out, so pinnedKey() answers nothing for it.
        const KorvelJsonValue key = pin.toObject().value(u"publicKey");
        if (key.isString())
            keys.insert(installationId, key.text());
    }
    return keys;
}

void SupplierCatalogKeyPins::pinIfNew(const KorvelCatalogPayload& payload, const QDateTime& appliedAt)
{
    KorvelJsonObject pins = storedPins(_preferences);
    // Leaves before writing, so the first key, name and time stay even when this payload carries
    // different ones.
    if (pins.contains(payload.supplierInstallationId))
        return;
    pins.insert(payload.supplierInstallationId,
                KorvelJsonObject {{QStringLiteral("publicKey"), payload.supplierInstallationPublicKey},
                                  {QStringLiteral("businessName"), payload.supplierBusinessName},
                                  {QStringLiteral("firstAppliedAt"), appliedAt.toUTC().toString(Qt::ISODateWithMs)}});
    // Writes the whole object, including the other installations' pins read above.
    _preferences.setString(PreferenceKey::SupplierCatalogKeys, toCompactJson(pins));
}

void SupplierCatalogKeyPins::forgetAll()
{
    _preferences.remove(PreferenceKey::SupplierCatalogKeys);
}

} // namespace korvel
