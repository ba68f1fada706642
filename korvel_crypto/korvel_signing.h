#pragma once

#include <QByteArrayView>

namespace korvel::crypto {

/** Ed25519 signatures (RFC 8032) as supplier catalogues carry them. */
class KorvelSigning
{
public:
    /** Size in bytes of an Ed25519 public key. */
    static constexpr int publicKeySize = 32;
    /** Size in bytes of an Ed25519 signature. */
    static constexpr int signatureSize = 64;

    /**
     * True when @p signature is a valid Ed25519 signature of @p message under @p publicKey. False for a
     * key or signature of the wrong size, a key that is no curve point, or any other refusal.
     */
    [[nodiscard]] static bool verify(QByteArrayView message, QByteArrayView publicKey, QByteArrayView signature);
};

} // namespace korvel::crypto
