#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// OpenSSL's digest context, kept opaque so that callers need no OpenSSL header.
struct evp_md_ctx_st;

/**
 * The cryptographic primitives of the application, the one place that talks to OpenSSL.
 *
 * Every function is thread-safe and never throws: an operation that fails (a refused argument, an
 * exhausted random generator, an internal library error) gives std::nullopt, and callers decide what
 * that failure means for them.
 */
namespace korvel::crypto {

/** Size in bytes of a SHA-256 digest and of an HMAC-SHA256 tag. */
inline constexpr int sha256Size = 32;

/** The 32-byte SHA-256 digest of @p data. */
[[nodiscard]] std::optional<QByteArray> sha256(QByteArrayView data);

/**
 * A SHA-256 fed in pieces, for data read as a stream (a file too large to hold at once). Never throws;
 * a failure inside the library makes result() give std::nullopt. One object per stream and thread.
 */
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    /** Starts again, as if nothing had been added. */
    void reset();
    void add(QByteArrayView data);
    /** The 32-byte digest of what was added since the start; the stream then holds nothing until reset(). */
    [[nodiscard]] std::optional<QByteArray> result();

private:
    ::evp_md_ctx_st* _context;
    bool _ok = false;
};

/** The 32-byte HMAC-SHA256 tag of @p data under @p key (a key of any length, empty included). */
[[nodiscard]] std::optional<QByteArray> hmacSha256(QByteArrayView key, QByteArrayView data);

/**
 * @p keyLength bytes derived by PBKDF2 with HMAC-SHA256 from @p password and @p salt.
 * Refuses an iteration count or key length below 1. Costs @p iterations HMAC computations per
 * 32 bytes of output, so call it off the UI thread for password-grade counts.
 */
[[nodiscard]] std::optional<QByteArray> pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations,
                                                         int keyLength);

/** @p count bytes from the operating system's cryptographically secure generator (none for 0). */
[[nodiscard]] std::optional<QByteArray> randomBytes(int count);

/**
 * True when @p a and @p b have the same length and the same bytes. For equal lengths the time taken
 * depends only on the length, never on where the first difference lies.
 */
[[nodiscard]] bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace korvel::crypto
