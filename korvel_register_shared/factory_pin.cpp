#include "korvel_register_shared/factory_pin.h"

#include "korvel_crypto/crypto.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/preferences.h"

namespace korvel {

namespace {

constexpr quint32 pinCount = 10000;
// The largest multiple of pinCount that fits in two bytes: drawing below it and taking the remainder
// gives every PIN the same chance.
constexpr quint32 drawLimit = 65536 / pinCount * pinCount;

std::optional<quint32> randomUint16()
{
    const std::optional<QByteArray> bytes = crypto::randomBytes(2);
    if (!bytes) {
        return std::nullopt;
    }
    const quint32 value = (quint32(quint8(bytes->at(0))) << 8) | quint8(bytes->at(1));
    return value;
}

} // namespace

QString FactoryPin::ensure(Preferences& preferences)
{
    const QString stored = preferences.stringValue(PreferenceKey::FactoryPin);
    if (PinHash::isValidPin(stored)) {
        return stored;
    }
    const QString pin = generate();
    preferences.setString(PreferenceKey::FactoryPin, pin);
    return pin;
}

QString FactoryPin::generate()
{
    for (;;) {
        const std::optional<quint32> value = randomUint16();
        if (!value) {
            throw KorvelError(QStringLiteral("No se pudo generar el PIN de fábrica"));
        }
        if (*value < drawLimit) {
            return QStringLiteral("%1").arg(*value % pinCount, 4, 10, QLatin1Char('0'));
        }
    }
}

} // namespace korvel
