/*
 * Derives a salted key from a PIN, writes it with its parameters as one text split by "$", and
 * checks a typed PIN by repeating the derivation with the stored salt. verify() strips the
 * temporary prefix, then chooses the check by the prefix that follows; needsRehash() makes the
 * same test, so the two agree on which form is current. Hashing and checking both trim the PIN, so
 * they work on the same bytes. The observer pointer is the only shared mutable state, and it is
 * atomic.
 */
#include "korvel_register_shared/pin_hash.h"

#include "korvel_crypto/crypto.h"
#include "korvel_errors/korvel_error.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <optional>

namespace korvel {

namespace {

constexpr QStringView algorithmTag = u"pbkdf2-sha256";
constexpr QStringView currentPrefix = u"pbkdf2-sha256$";
// verifyCurrent() accepts this count alone: changing it would make hashes already stored with the
// old count fail, while needsRehash() would still call them current.
constexpr int iterations = 200000;
constexpr int saltLength = 16;
constexpr int keyLength = 32;

std::atomic<PinHash::DerivationObserver> derivationObserver {nullptr};

std::optional<QByteArray> deriveKey(const QString& pin, const QByteArray& salt)
{
    if (const PinHash::DerivationObserver observer = derivationObserver.load())
        observer();
    return crypto::pbkdf2HmacSha256(pin.trimmed().toUtf8(), salt, iterations, keyLength);
}

// The result is a view into stored, which must outlive it.
QStringView withoutTemporaryPrefix(const QString& stored)
{
    QStringView rest(stored);
    return rest.startsWith(PinHash::temporaryPrefix) ? rest.sliced(PinHash::temporaryPrefix.size()) : rest;
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    // Without the abort option, Qt skips invalid characters and would decode a damaged text into
    // other bytes.
    QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

bool verifyCurrent(const QString& pin, QStringView stored)
{
    const QList<QStringView> parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != algorithmTag) {
        return false;
    }
    bool isNumber = false;
    if (parts[1].toInt(&isNumber) != iterations || !isNumber) {
        return false;
    }
    const std::optional<QByteArray> salt = decodeBase64(parts[2]);
    const std::optional<QByteArray> expected = decodeBase64(parts[3]);
    if (!salt || !expected) {
        return false;
    }
    const std::optional<QByteArray> actual = deriveKey(pin, *salt);
    return actual && crypto::constantTimeEquals(*actual, *expected);
}

bool verifyLegacy(const QString& pin, QStringView stored)
{
    const QString expected = PinHash::legacyHash(pin);
    // legacyHash() is empty when the digest fails; without the first test, an empty stored text
    // would then match.
    return !expected.isEmpty() && crypto::constantTimeEquals(expected.toUtf8(), stored.toUtf8());
}

} // namespace

QString PinHash::hash(const QString& pin, bool temporary)
{
    const std::optional<QByteArray> salt = crypto::randomBytes(saltLength);
    const std::optional<QByteArray> key = salt ? deriveKey(pin, *salt) : std::nullopt;
    if (!key) {
        throw KorvelError(QStringLiteral("No se pudo proteger el PIN"));
    }
    const QString current = algorithmTag + u'$' + QString::number(iterations) + u'$'
        + QString::fromLatin1(salt->toBase64()) + u'$' + QString::fromLatin1(key->toBase64());
    if (temporary) {
        return temporaryPrefix + current;
    }
    return current;
}

bool PinHash::verify(const QString& pin, const QString& stored)
{
    const QStringView rest = withoutTemporaryPrefix(stored);
    return rest.startsWith(currentPrefix) ? verifyCurrent(pin, rest) : verifyLegacy(pin, rest);
}

void PinHash::setDerivationObserver(DerivationObserver observer)
{
    derivationObserver.store(observer);
}

bool PinHash::needsRehash(const QString& stored)
{
    return !withoutTemporaryPrefix(stored).startsWith(currentPrefix);
}

bool PinHash::isTemporary(const QString& stored, const QString& factoryPin)
{
    if (stored.startsWith(temporaryPrefix)) {
        return true;
    }
    // An older hash without the prefix counts as temporary when it equals that of the factory PIN.
    // The current form cannot be compared this way, as its random salt makes each hash differ.
    const QString factoryLegacy = legacyHash(factoryPin);
    return !factoryLegacy.isEmpty() && stored == factoryLegacy;
}

bool PinHash::isValidPin(const QString& pin)
{
    if (pin.size() < 4 || pin.size() > 12) {
        return false;
    }
    // The explicit range keeps out digits of other scripts, which QChar::isDigit would accept.
    return std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString PinHash::legacyHash(const QString& pin)
{
    const std::optional<QByteArray> digest = crypto::sha256(pin.trimmed().toUtf8());
    return digest ? QString::fromLatin1(digest->toHex()) : QString();
}

} // namespace korvel
