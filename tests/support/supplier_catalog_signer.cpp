/*
 * Builds signed supplier catalogues for tests. A signer keeps a seed and the public key derived
 * from it; payload() puts that key into the catalogue, and sign() rebuilds the private key from
 * the seed on each call. The envelope functions all end in the overload taking text and bytes,
 * which joins payload text and signature into a JSON body and wraps it under the catalogue tag.
 */
#include "support/supplier_catalog_signer.h"

#include "core/security/catalog_codec.h"
#include "core/security/korvel_envelope.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace korvel::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads exactly 32 bytes from the seed without looking at its size, so callers must pass at least
// that many. The result is null when OpenSSL refuses the key.
Key privateKey(const QByteArray& seed)
{
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(seed.constData()), 32),
               &EVP_PKEY_free);
}

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace

SupplierCatalogSigner::SupplierCatalogSigner()
    : SupplierCatalogSigner(*crypto::randomBytes(32))
{ }

SupplierCatalogSigner::SupplierCatalogSigner(const QByteArray& seed)
    : _seed(seed)
{
    const Key key = privateKey(_seed);
    QByteArray raw(32, '\0');
    // In: the room in the buffer; out: the bytes written.
    size_t length = 32;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        throw std::runtime_error("no Ed25519 key");
    _publicKeyBase64 = crypto::base64Encode(raw);
}

SupplierCatalogSigner SupplierCatalogSigner::golden()
{
    return SupplierCatalogSigner(fromHex("4b6f7276656c2d676f6c64656e2d737570706c6965722d6b65792d3230323521"));
}

SupplierCatalogSigner SupplierCatalogSigner::impostor()
{
    return SupplierCatalogSigner(fromHex("696d706f73746f722d7369676e732d756e6465722d746865697220696421ff00"));
}

QByteArray SupplierCatalogSigner::sign(const QByteArray& message) const
{
    const Key key = privateKey(_seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = 64;
    // Ed25519 hashes internally, so the digest argument stays null and the message goes through
    // the one-shot call, not through updates.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size()))
            != 1) {
        throw std::runtime_error("Ed25519 signing failed");
    }
    return signature;
}

KorvelCatalogPayload SupplierCatalogSigner::payload(const QList<KorvelCatalogItem>& items,
                                                    const QString& installationId, const QString& businessName) const
{
    KorvelCatalogPayload payload;
    payload.supplierBusinessName = businessName;
    payload.supplierInstallationId = installationId;
    payload.supplierInstallationPublicKey = _publicKeyBase64;
    // A fixed time: the same items and seed then give the same signed bytes, and Ed25519
    // signatures are deterministic.
    payload.issuedAt = *CatalogIssueTime::parse(u"2025-03-04T10:00:00Z");
    payload.items = items;
    return payload;
}

QString SupplierCatalogSigner::envelope(const KorvelCatalogPayload& payload) const
{
    return envelope(toCompactJson(payload.toJson()), CatalogCodec::canonicalJson(payload));
}

// The two arguments are not compared, so a test can carry one payload and sign another.
QString SupplierCatalogSigner::envelope(const QString& payloadJson, const QByteArray& signedBytes) const
{
    // The payload text goes in verbatim and must already be valid JSON; base64 needs no escaping
    // inside the quotes.
    const QString body = QStringLiteral("{\"payload\":") + payloadJson + QStringLiteral(",\"signature\":\"")
        + crypto::base64Encode(sign(signedBytes)) + QStringLiteral("\"}");
    return KorvelEnvelope::wrap(body.toUtf8(), CatalogCodec::tag());
}

QString SupplierCatalogSigner::envelopeOfText(const QString& payloadJson) const
{
    // Spacing or key order in the text may differ from the canonical form; only the signature is
    // computed over the latter.
    return envelope(payloadJson,
                    CatalogCodec::canonicalJson(KorvelCatalogPayload::fromJson(decodeKorvelJson(payloadJson))));
}

KorvelCatalogItem catalogItem(const QString& distributionProductId, const QString& upc, const QString& name,
                              qint64 priceCents)
{
    KorvelCatalogItem item;
    item.distributionProductId = distributionProductId;
    item.upc = upc;
    item.name = name;
    item.priceCents = priceCents;
    item.unit = QStringLiteral("pieza");
    return item;
}

} // namespace korvel::test
