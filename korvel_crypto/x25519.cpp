/*
 * Creates X25519 keys and agrees on shared secrets through OpenSSL. Keys cross the interface as
 * raw 32-byte strings and become EVP_PKEY objects only inside a call, held by unique_ptr so that
 * early returns free them. privateKeyFrom() makes such an object from private bytes and rawKey()
 * reads either half back out; x25519PublicKey() is simply the two in a row.
 */
#include "korvel_crypto/x25519.h"

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace korvel::crypto {

namespace {

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, ContextDeleter>;

const unsigned char* bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char*>(data.data());
}

std::nullopt_t failure()
{
    ERR_clear_error();
    return std::nullopt;
}

Key privateKeyFrom(QByteArrayView raw)
{
    // Tested before the call, which is told 32 bytes whatever the view holds and would read past a
    // shorter one.
    if (raw.size() != x25519KeySize)
        return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(raw), x25519KeySize));
}

std::optional<QByteArray> rawKey(EVP_PKEY* key, bool publicHalf)
{
    QByteArray raw(x25519KeySize, Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the bytes written, which must be exactly
    // 32.
    size_t length = x25519KeySize;
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    const int done
        = publicHalf ? EVP_PKEY_get_raw_public_key(key, out, &length) : EVP_PKEY_get_raw_private_key(key, out, &length);
    if (done != 1 || length != x25519KeySize)
        return failure();
    return raw;
}

} // namespace

std::optional<X25519KeyPair> x25519GenerateKeyPair()
{
    KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    // Key generation allocates this object, and the Key below takes over freeing it.
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1)
        return failure();
    Key key(generated);
    std::optional<QByteArray> privateKey = rawKey(key.get(), false);
    std::optional<QByteArray> publicKey = rawKey(key.get(), true);
    if (!privateKey || !publicKey)
        return failure();
    return X25519KeyPair {std::move(*privateKey), std::move(*publicKey)};
}

std::optional<QByteArray> x25519PublicKey(QByteArrayView privateKey)
{
    Key key = privateKeyFrom(privateKey);
    if (!key)
        return failure();
    return rawKey(key.get(), true);
}

std::optional<QByteArray> x25519SharedSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    Key own = privateKeyFrom(privateKey);
    if (!own || peerPublicKey.size() != x25519KeySize)
        return failure();
    // The peer key or the context may be null here; the condition below tests both before the
    // derivation uses them.
    Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), x25519KeySize));
    // The context carries the own private key; the peer is added after the init and before the
    // derivation, the order OpenSSL requires.
    KeyContext context(EVP_PKEY_CTX_new(own.get(), nullptr));
    QByteArray secret(x25519KeySize, Qt::Uninitialized);
    size_t length = x25519KeySize;
    // OpenSSL refuses the derivation when the result is all zero bytes (a low-order peer point).
    if (!peer || !context || EVP_PKEY_derive_init(context.get()) != 1
        || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1
        || length != x25519KeySize) {
        return failure();
    }
    // This is the raw agreement; no key derivation function has been applied to it.
    return secret;
}

} // namespace korvel::crypto
