#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace korvel {

class KorvelCatalogPayload;
class Preferences;

/**
 * The signing key trusted for each supplier installation. A catalogue verifies only under the key it
 * carries, so anybody could sign one under a known supplier's id: the first catalogue the owner applies
 * pins its key, and later catalogues under that id must carry the same one. Kept in the preferences as
 * one JSON text mapping each installation id to {"publicKey", "businessName", "firstAppliedAt"}.
 * UI thread only, like Preferences.
 */
class SupplierCatalogKeyPins
{
public:
    explicit SupplierCatalogKeyPins(Preferences& preferences);

    /** The key pinned for @p installationId, or nothing before its first applied catalogue. */
    std::optional<QString> pinnedKey(const QString& installationId) const;
    /** Every pinned key by installation id. An unreadable stored text counts as no pins. */
    QHash<QString, QString> pinnedKeys() const;
    /** Pins the catalogue's key for its installation unless one is pinned already. Throws PreferencesError. */
    void pinIfNew(const KorvelCatalogPayload& payload, const QDateTime& appliedAt);
    /** Forgets every pin (the supplier-import module was switched off); the next applied catalogue pins again. */
    void forgetAll();

private:
    Preferences& _preferences;
};

} // namespace korvel
