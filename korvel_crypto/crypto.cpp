/*
 * Wraps OpenSSL's hashing, HMAC, key derivation, random and comparison calls in functions over Qt
 * byte arrays. Functions that produce bytes size a buffer, let OpenSSL fill it and return it only
 * when the call reports success; otherwise failure() clears the error queue and gives nothing.
 * Sha256Stream spreads one hash over several calls and remembers a failure in _ok until reset()
 * starts again.
 */
#include "korvel_crypto/crypto.h"

#include <limits>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace korvel::crypto {

namespace {

// HMAC() and PKCS5_PBKDF2_HMAC() take key, password and salt lengths as int; a larger size would
// be mangled by the cast.
bool fitsInInt(QByteArrayView data)
{
    return data.size() <= std::numeric_limits<int>::max();
}

const unsigned char* bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char*>(data.data());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// A failed call leaves its reasons in OpenSSL's per-thread error queue; drop them so that they are
// not mistaken for the cause of a later, unrelated failure on the same thread.
std::nullopt_t failure()
{
    ERR_clear_error();
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> sha256(QByteArrayView data)
{
    QByteArray digest(sha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), bytes(digest), &length, EVP_sha256(), nullptr) != 1
        || length != sha256Size) {
        return failure();
    }
    return digest;
}

Sha256Stream::Sha256Stream()
    : _context(EVP_MD_CTX_new())
{
    // A failed allocation shows up later: reset() sees the null context and leaves _ok false, so
    // add() does nothing and result() gives nothing.
    reset();
}

Sha256Stream::~Sha256Stream()
{
    EVP_MD_CTX_free(_context);
}

void Sha256Stream::reset()
{
    // The same context serves again after a final call, because this init sets the digest up
    // afresh.
    _ok = _context != nullptr && EVP_DigestInit_ex(_context, EVP_sha256(), nullptr) == 1;
    if (!_ok)
        ERR_clear_error();
}

void Sha256Stream::add(QByteArrayView data)
{
    // Once a piece has failed, later ones are skipped: a digest with a gap in its input would look
    // like a good one.
    if (_ok && EVP_DigestUpdate(_context, data.data(), static_cast<size_t>(data.size())) != 1) {
        _ok = false;
        ERR_clear_error();
    }
}

std::optional<QByteArray> Sha256Stream::result()
{
    QByteArray digest(sha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    const bool ok = _ok && EVP_DigestFinal_ex(_context, bytes(digest), &length) == 1 && length == sha256Size;
    // The final call ends this hash, so another result() gives nothing and add() is ignored until
    // reset().
    _ok = false;
    if (!ok)
        return failure();
    return digest;
}

std::optional<QByteArray> hmacSha256(QByteArrayView key, QByteArrayView data)
{
    if (!fitsInInt(key)) {
        return failure();
    }
    QByteArray tag(sha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC() treats a null key pointer as "no key at all", so an empty key gets a valid address.
    static const unsigned char emptyKey = 0;
    const unsigned char* keyBytes = key.isEmpty() ? &emptyKey : bytes(key);
    if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), bytes(data), static_cast<size_t>(data.size()),
             bytes(tag), &length)
            == nullptr
        || length != sha256Size) {
        return failure();
    }
    return tag;
}

std::optional<QByteArray> pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int keyLength)
{
    if (iterations < 1 || keyLength < 1 || !fitsInInt(password) || !fitsInInt(salt)) {
        return failure();
    }
    QByteArray key(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes(salt),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), keyLength, bytes(key))
        != 1) {
        return failure();
    }
    return key;
}

std::optional<QByteArray> randomBytes(int count)
{
    if (count < 0) {
        return failure();
    }
    QByteArray result(count, Qt::Uninitialized);
    // A count of 0 skips the generator and gives an empty array, which is a success and not
    // std::nullopt.
    if (count > 0 && RAND_bytes(bytes(result), count) != 1) {
        return failure();
    }
    return result;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // CRYPTO_memcmp() reads one length from both sides, so unequal sizes must leave first or it
    // would read past the shorter one.
    if (a.size() != b.size()) {
        return false;
    }
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

} // namespace korvel::crypto
