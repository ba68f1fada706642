/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP calls. Both directions check
 * sizes, take a prepared context from gcmContext(), run the cipher and settle the tag, which sits
 * behind the ciphertext. Failures leave through failure(), which empties the thread's OpenSSL
 * error queue. The caller supplies the nonce and must not repeat one under the same key, since GCM
 * then loses both secrecy and authenticity.
 */
#include "korvel_crypto/aes_gcm.h"

#include <limits>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace korvel::crypto {

namespace {

struct ContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

const unsigned char* bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char*>(data.data());
}

std::nullopt_t failure()
{
    ERR_clear_error();
    return std::nullopt;
}

bool validSizes(QByteArrayView key, QByteArrayView nonce, qsizetype length)
{
    // EVP takes lengths as int, so the length is capped with room left for the tag that sealing
    // appends.
    return key.size() == aes256KeySize && nonce.size() == gcmNonceSize
        && length <= std::numeric_limits<int>::max() - gcmTagSize;
}

/** A context set up for AES-256-GCM in the given direction with key and nonce. */
CipherContext gcmContext(QByteArrayView key, QByteArrayView nonce, bool encrypting)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return nullptr;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce itself is loaded.
    const int ready
        = EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypting ? 1 : 0) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, gcmNonceSize, nullptr) == 1
        && EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypting ? 1 : 0) == 1;
    return ready ? std::move(context) : nullptr;
}

} // namespace

std::optional<QByteArray> aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext)
{
    if (!validSizes(key, nonce, plaintext.size()))
        return failure();
    CipherContext context = gcmContext(key, nonce, true);
    if (!context)
        return failure();
    // A 5-byte plaintext gives 21 bytes: ciphertext at 0 to 4, tag at 5 to 20.
    QByteArray out(plaintext.size() + gcmTagSize, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    // An empty plaintext skips the update, yet still gets a tag. The tag can be read only after
    // the final call has completed it.
    if ((!plaintext.isEmpty()
         && EVP_EncryptUpdate(context.get(), outBytes, &written, bytes(plaintext), static_cast<int>(plaintext.size()))
             != 1)
        || EVP_EncryptFinal_ex(context.get(), outBytes + written, &finalWritten) != 1
        || written + finalWritten != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, gcmTagSize, outBytes + plaintext.size()) != 1) {
        return failure();
    }
    return out;
}

std::optional<QByteArray> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed)
{
    // The tag-size check keeps the length below from going negative; exactly 16 bytes is a sealed
    // empty plaintext.
    if (sealed.size() < gcmTagSize || !validSizes(key, nonce, sealed.size()))
        return failure();
    const qsizetype length = sealed.size() - gcmTagSize;
    CipherContext context = gcmContext(key, nonce, false);
    if (!context)
        return failure();
    QByteArray plain(length, Qt::Uninitialized);
    auto* plainBytes = reinterpret_cast<unsigned char*>(plain.data());
    // Copied because the control call takes a non-const pointer.
    QByteArray tag = sealed.sliced(length).toByteArray();
    int written = 0;
    int finalWritten = 0;
    // The tag must be set before the final call, which compares it. Until that call succeeds the
    // decrypted bytes are unauthenticated, so a mismatch returns nothing instead of them.
    if ((length > 0
         && EVP_DecryptUpdate(context.get(), plainBytes, &written, bytes(sealed), static_cast<int>(length)) != 1)
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, gcmTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), plainBytes + written, &finalWritten) != 1
        || written + finalWritten != length) {
        return failure();
    }
    return plain;
}

} // namespace korvel::crypto
