#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace korvel::crypto {

/** Key, nonce and tag sizes of AES-256-GCM as the application uses it. */
inline constexpr int aes256KeySize = 32;
inline constexpr int gcmNonceSize = 12;
inline constexpr int gcmTagSize = 16;

/**
 * AES-256-GCM without additional data: the ciphertext (as long as @p plaintext) followed by the
 * 16-byte tag. Refuses a key that is not 32 bytes or a nonce that is not 12 bytes.
 */
[[nodiscard]] std::optional<QByteArray> aes256GcmSeal(QByteArrayView key, QByteArrayView nonce,
                                                      QByteArrayView plaintext);

/**
 * The plaintext of @p sealed (ciphertext followed by the 16-byte tag) under @p key and @p nonce;
 * nothing when the sizes are wrong or the tag does not match.
 */
[[nodiscard]] std::optional<QByteArray> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed);

} // namespace korvel::crypto
