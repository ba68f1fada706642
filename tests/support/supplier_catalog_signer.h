#pragma once

#include "core/security/korvel_catalog_payload.h"

#include <QByteArray>
#include <QString>

namespace korvel::test {

/**
 * A supplier installation for tests: an Ed25519 key pair that signs catalogues the way the supplier
 * app does. The private keys live only here, in test code.
 */
class SupplierCatalogSigner
{
public:
    /** A signer with a fresh random key. */
    SupplierCatalogSigner();
    /** A signer whose key comes from a 32-byte seed (fixed keys make golden files reproducible). */
    explicit SupplierCatalogSigner(const QByteArray& seed);
    /** The fixed key of the golden catalogues, and a second one that impersonates the same supplier. */
    static SupplierCatalogSigner golden();
    static SupplierCatalogSigner impostor();

    QString publicKeyBase64() const { return _publicKeyBase64; }
    /** The 64-byte Ed25519 signature of @p message. */
    QByteArray sign(const QByteArray& message) const;

    /** A catalogue of this installation with this key. */
    KorvelCatalogPayload payload(const QList<KorvelCatalogItem>& items,
                                 const QString& installationId = QStringLiteral("inst-norte"),
                                 const QString& businessName = QStringLiteral("Distribuidora Norte")) const;
    /** The envelope of @p payload, signed over its canonical form. */
    QString envelope(const KorvelCatalogPayload& payload) const;
    /** An envelope carrying @p payloadJson as written, signed over @p signedBytes. */
    QString envelope(const QString& payloadJson, const QByteArray& signedBytes) const;
    /** An envelope carrying @p payloadJson as written, signed over the canonical form of what it parses to. */
    QString envelopeOfText(const QString& payloadJson) const;

private:
    QByteArray _seed;
    QString _publicKeyBase64;
};

/** An item with the given code, name and price; unit "pieza", no brand or category. */
KorvelCatalogItem catalogItem(const QString& distributionProductId, const QString& upc, const QString& name,
                              qint64 priceCents);

} // namespace korvel::test
