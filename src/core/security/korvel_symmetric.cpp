/*
 * Turns a missing result from the crypto library into a StateError, so callers need not test for
 * it.
 */
#include "core/security/korvel_symmetric.h"

#include "korvel_crypto/crypto.h"
#include "korvel_errors/korvel_error.h"

namespace korvel {

QByteArray KorvelSymmetric::randomSalt()
{
    const std::optional<QByteArray> salt = crypto::randomBytes(saltSize);
    if (!salt)
        throw StateError(QStringLiteral("No se pudo generar un valor aleatorio."));
    return *salt;
}

// The same text and salt give the same key, so the salt must be kept to derive it again; changing
// the iterations or key size changes the key.
QByteArray KorvelSymmetric::deriveKeyFromPassword(const QString& text, const QByteArray& salt)
{
    const std::optional<QByteArray> key = crypto::pbkdf2HmacSha256(text.toUtf8(), salt, iterations, keySize);
    if (!key)
        throw StateError(QStringLiteral("No se pudo derivar la clave."));
    return *key;
}

} // namespace korvel
