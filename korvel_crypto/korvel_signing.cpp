/*
 * Checks Ed25519 signatures with OpenSSL and answers only true or false: sizes are tested first,
 * then the raw key is loaded and the message verified against it.
 */
#include "korvel_crypto/korvel_signing.h"

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace korvel::crypto {

namespace {

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const unsigned char* bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char*>(data.data());
}

} // namespace

bool KorvelSigning::verify(QByteArrayView message, QByteArrayView publicKey, QByteArrayView signature)
{
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    // Null when OpenSSL cannot make a key from these bytes; the condition below then stops before
    // using it.
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKeySize));
    const std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally: no digest is named, and the message goes in one call.
    const bool valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytes(signature), signatureSize, bytes(message),
                            static_cast<size_t>(message.size()))
            == 1;
    // A refused key or signature can leave entries in the thread's error queue, so it is emptied
    // whatever the outcome.
    ERR_clear_error();
    return valid;
}

} // namespace korvel::crypto
