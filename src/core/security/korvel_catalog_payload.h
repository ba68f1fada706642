#pragma once

#include "core/security/catalog_issue_time.h"
#include "core/security/korvel_catalog_item.h"

#include <QList>
#include <QString>

namespace korvel {

/** A supplier catalogue whose signature verified: who issued it, when, and its items in catalogue order. */
class KorvelCatalogPayload
{
public:
    QString supplierBusinessName;
    /** The supplier installation; with an item's product id it names the item across catalogues. */
    QString supplierInstallationId;
    /** Base64 of the installation's 32-byte Ed25519 public key, as the catalogue carries it. */
    QString supplierInstallationPublicKey;
    CatalogIssueTime issuedAt;
    QList<KorvelCatalogItem> items;

    /**
     * Reads a catalogue: the four texts, "issuedAt" as ISO 8601 and "items" as an array of item objects
     * are required; other members are ignored. Throws CatalogFormatError.
     */
    static KorvelCatalogPayload fromJson(const KorvelJsonObject& json);
    /** The five members in their fixed order, "issuedAt" as UTC text and the items' own JSON. */
    KorvelJsonObject toJson() const;

    /**
     * The key's fingerprint the owner compares with the supplier: the first 8 bytes of the SHA-256 of
     * the decoded key as upper-case hexadecimal in groups of four ("3F2A-91C0-7B44-E015").
     */
    QString keyFingerprint() const;

    bool operator==(const KorvelCatalogPayload&) const = default;
};

} // namespace korvel
