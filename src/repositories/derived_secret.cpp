/*
 * Hashes a typed PIN or security answer, or returns an empty DerivedSecret when the text is
 * unusable.
 */
#include "repositories/derived_secret.h"

#include "korvel_register_shared/pin_hash.h"
#include "repositories/security_recovery_attempts.h"

namespace korvel {

DerivedSecret DerivedSecret::ofPin(const QString& pin, bool temporary)
{
    const QString trimmed = pin.trimmed();
    if (!PinHash::isValidPin(trimmed))
        return {};
    return {PinHash::hash(trimmed, temporary)};
}

DerivedSecret DerivedSecret::ofAnswer(const QString& answer)
{
    // Normalizing before hashing makes " Rojo " and "rojo" the same answer.
    const QString normalized = normalizeSecurityAnswer(answer);
    if (normalized.isEmpty())
        return {};
    return {PinHash::hash(normalized)};
}

} // namespace korvel
