#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace korvel::crypto {

/** Size in bytes of an X25519 private key, public key and shared secret. */
inline constexpr int x25519KeySize = 32;

/** A fresh X25519 key pair; both halves are 32 raw bytes. */
struct X25519KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};

/** A new key pair from the secure random generator. */
[[nodiscard]] std::optional<X25519KeyPair> x25519GenerateKeyPair();

/** The public key of a 32-byte private key. */
[[nodiscard]] std::optional<QByteArray> x25519PublicKey(QByteArrayView privateKey);

/**
 * The 32-byte shared secret of @p privateKey and @p peerPublicKey. Nothing when a size is wrong or the
 * peer key is a low-order point (the agreement would be all zero bytes).
 */
[[nodiscard]] std::optional<QByteArray> x25519SharedSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey);

} // namespace korvel::crypto
