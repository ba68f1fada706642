/*
 * Gives the register an identifier that survives restarts. A stored value wins; without one, the
 * seed comes from the first usable machine id file, or from the host name and processor count, is
 * hashed to a short text and is saved in the preferences. The fallback is a separate path that
 * neither reads nor writes preferences, for a caller whose resolve call threw.
 */
#include "korvel_register_shared/device_identity.h"

#include "korvel_crypto/crypto.h"
#include "korvel_register_shared/preferences.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

namespace korvel {

namespace {

// Some machines report a placeholder of all "f" digits instead of a real identifier; every such
// machine would then share one device id.
bool isPlaceholder(const QString& identifier)
{
    // The hyphen also catches placeholders written in groups, such as "ffff-ffff". Only lower case
    // matches, which relies on lastWordOf() having lowered the text.
    static const QRegularExpression allF(QStringLiteral("^[f-]+$"));
    return allF.match(identifier).hasMatch();
}

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty()) {
            return candidate;
        }
    }
    return {};
}

// The last white-space separated word of the file, in lower case: a heading line above the value is
// ignored. Empty when the file cannot be read or is blank.
QString lastWordOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Skipping empty parts matters because a file ending in a newline would otherwise give an
    // empty last word.
    const QStringList words = QString::fromUtf8(file.readAll()).split(whiteSpace, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last().toLower();
}

} // namespace

QString DeviceIdentity::resolve(Preferences& preferences, const QStringList& machineIdFiles)
{
    // Checked before the lookup, so that unreadable preferences are not mistaken for a first start
    // and given a newly derived identifier.
    if (!preferences.isReadable()) {
        throw PreferencesError(QStringLiteral("No se pudieron leer las preferencias en ") + preferences.filePath());
    }
    const QString stored = preferences.stringValue(PreferenceKey::DeviceId);
    if (!stored.isEmpty()) {
        return stored;
    }
    const QString derived = shortIdFromSeed(hardwareSeed(machineIdFiles));
    preferences.setString(PreferenceKey::DeviceId, derived);
    return derived;
}

QString DeviceIdentity::shortIdFromSeed(const QString& seed)
{
    // Changing any part of this prefix changes the identifier derived from the same seed;
    // installations with a stored one keep it.
    const QString input = QStringLiteral("caja:v1:") + QStringLiteral("korvel_pos") + QStringLiteral(":") + seed;
    const std::optional<QByteArray> digest = crypto::sha256(input.toUtf8());
    if (!digest) {
        throw KorvelError(QStringLiteral("No se pudo calcular el identificador del equipo"));
    }
    // Ten hexadecimal digits keep 40 of the digest's 256 bits, so the identifier is 13 characters
    // long.
    return QStringLiteral("KV-") + QString::fromLatin1(digest->toHex().left(10)).toUpper();
}

QString DeviceIdentity::hardwareSeed(const QStringList& machineIdFiles)
{
    if (const std::optional<QString> identifier = machineId(machineIdFiles)) {
        return *identifier;
    }
    // With host name "caja1" and 8 logical processors the seed is "caja1|windows|8"; the middle
    // word is fixed text.
    return QSysInfo::machineHostName() + QStringLiteral("|windows|") + QString::number(QThread::idealThreadCount());
}

std::optional<QString> DeviceIdentity::machineId(const QStringList& files)
{
    for (const QString& path : files) {
        const QString identifier = lastWordOf(path);
        if (!identifier.isEmpty() && !isPlaceholder(identifier)) {
            return identifier;
        }
    }
    return std::nullopt;
}

QStringList DeviceIdentity::defaultMachineIdFiles()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

QString DeviceIdentity::fallback()
{
    return fallbackFrom(firstNonEmpty({qEnvironmentVariable("COMPUTERNAME"), QSysInfo::machineHostName()}),
                        firstNonEmpty({qEnvironmentVariable("USERNAME"), qEnvironmentVariable("USER")}));
}

QString DeviceIdentity::fallbackFrom(const QString& computerName, const QString& userName)
{
    // Two empty names give "fallback-local-user".
    return QStringLiteral("fallback-") + firstNonEmpty({computerName, QStringLiteral("local")}) + QStringLiteral("-")
        + firstNonEmpty({userName, QStringLiteral("user")});
}

} // namespace korvel
