#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

/** Password-grade key derivation over the crypto wrapper. */
class KorvelSymmetric
{
public:
    static constexpr int saltSize = 16;
    static constexpr int keySize = 32;
    static constexpr int iterations = 200000;

    /** 16 bytes from the system's secure generator; throws StateError when it gives none. */
    static QByteArray randomSalt();
    /**
     * PBKDF2-HMAC-SHA256 of the UTF-8 bytes of @p text with @p salt, 200,000 iterations, 32 bytes.
     * Slow by design: never call it on the UI thread.
     */
    static QByteArray deriveKeyFromPassword(const QString& text, const QByteArray& salt);
};

} // namespace korvel
