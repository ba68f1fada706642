/*
 * Keeps one numeric code as a salted hash in a fixed-size file and checks entered codes against
 * it, counting failures. Operations on the code obtain the record from loadOrInitialize, which
 * decodes the stored file or, when neither record nor marker exists, creates both from the initial
 * code. verify works on that copy and hands it to write when the count or the lock has changed;
 * change runs verify first and then stores a fresh record. No record is cached between calls, so
 * the file is the state they share.
 */
#include "core/security/restore_credential_store.h"

#include "core/security/korvel_symmetric.h"
#include "korvel_core_sql/durable_files.h"
#include "korvel_crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace korvel {

namespace {

// Record layout: bytes 0-3 magic, 4 version, 5 must-change flag, 6-21 salt, 22-53 hash, 54-57
// wrong-code count, 58-65 lock end; that adds up to recordSize, 66. Resizing one field moves those
// after it.
constexpr char magic[] = "KVRC";
constexpr char formatVersion = 1;
constexpr int saltOffset = 6;
constexpr int hashOffset = saltOffset + KorvelSymmetric::saltSize;
constexpr int countOffset = hashOffset + KorvelSymmetric::keySize;
constexpr int lockOffset = countOffset + 4;

QString systemMessage(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

DurableFiles durableFiles(const RestoreCredentialStore::Seams& seams)
{
    return DurableFiles(seams.fileOperations ? *seams.fileOperations : FileOperations::system());
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

RestoreCredentialLockedException::RestoreCredentialLockedException(const QDateTime& lockedUntil)
    : StateError(QStringLiteral("Demasiados intentos. Intenta después de ")
                 + lockedUntil.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('.'))
    , _lockedUntil(lockedUntil)
{ }

RestoreCredentialUnavailableException::RestoreCredentialUnavailableException()
    : StateError(QStringLiteral("La credencial de restauración no está disponible. El dueño debe recuperarla."))
{ }

RestoreCredentialStore::RestoreCredentialStore(QString folder, Clock clock)
    : RestoreCredentialStore(std::move(folder), std::move(clock), Seams())
{ }

RestoreCredentialStore::RestoreCredentialStore(QString folder, Clock clock, Seams seams)
    : _folder(std::move(folder))
    , _clock(std::move(clock))
    , _seams(std::move(seams))
{ }

QString RestoreCredentialStore::folder() const
{
    // An empty folder selects the platform's shared data location.
    if (!_folder.isEmpty())
        return _folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvel POS/Security");
}

QString RestoreCredentialStore::recordPath() const
{
    return folder() + QStringLiteral("/restore.kvrs");
}

QString RestoreCredentialStore::markerPath() const
{
    return folder() + QStringLiteral("/restore.initialized");
}

QString RestoreCredentialStore::ensureFolder() const
{
    const QString path = folder();
    if (!QDir().mkpath(path))
        throw KorvelError(QStringLiteral("No se pudo crear la carpeta ") + path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

bool RestoreCredentialStore::renameFile(const QString& from, const QString& to) const
{
    if (_seams.rename)
        return _seams.rename(from, to);
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

RestoreCredentialStore::Record RestoreCredentialStore::decode(const QByteArray& bytes)
{
    // The size test comes first: it makes at(4) and the fixed-offset reads below stay within the
    // buffer.
    if (bytes.size() != recordSize || !bytes.startsWith(magic) || bytes.at(4) != formatVersion)
        throw RestoreCredentialUnavailableException();
    Record record;
    record.mustChange = bytes.at(5) == 1;
    record.salt = bytes.mid(saltOffset, KorvelSymmetric::saltSize);
    record.hash = bytes.mid(hashOffset, KorvelSymmetric::keySize);
    record.wrongCodes = qFromLittleEndian<quint32>(bytes.constData() + countOffset);
    const qint64 lockEnd = qFromLittleEndian<qint64>(bytes.constData() + lockOffset);
    // Zero is the stored form of "no lock", so it must not become a date in 1970.
    if (lockEnd != 0)
        record.lockEnd = QDateTime::fromMSecsSinceEpoch(lockEnd, Qt::UTC);
    return record;
}

QByteArray RestoreCredentialStore::encode(const Record& record)
{
    // The copies below read fixed lengths, so the salt must hold at least 16 bytes and the hash at
    // least 32, also when they come from the seams.
    QByteArray bytes(recordSize, '\0');
    std::memcpy(bytes.data(), magic, 4);
    bytes[4] = formatVersion;
    bytes[5] = record.mustChange ? 1 : 0;
    std::memcpy(bytes.data() + saltOffset, record.salt.constData(), KorvelSymmetric::saltSize);
    std::memcpy(bytes.data() + hashOffset, record.hash.constData(), KorvelSymmetric::keySize);
    qToLittleEndian<quint32>(record.wrongCodes, bytes.data() + countOffset);
    qToLittleEndian<qint64>(record.lockEnd ? record.lockEnd->toMSecsSinceEpoch() : 0, bytes.data() + lockOffset);
    return bytes;
}

// The new record is completed under a temporary name before the old one is moved aside, so a
// failed writeFile leaves the current record in place.
void RestoreCredentialStore::write(const Record& record)
{
    ensureFolder();
    const QString file = recordPath();
    const QString temporary = file + QStringLiteral(".tmp");
    const QString previous = file + QStringLiteral(".previous");
    DurableFiles files = durableFiles(_seams);
    files.writeFile(temporary, encode(record));
    QFile::remove(previous);
    if (exists(file) && !renameFile(file, previous)) {
        QFile::remove(temporary);
        throw KorvelError(systemMessage(QStringLiteral("No se pudo reemplazar ") + file));
    }
    if (!renameFile(temporary, file)) {
        // The message is built first because the calls below can overwrite errno.
        const QString message = systemMessage(QStringLiteral("No se pudo reemplazar ") + file);
        // Puts the old record back, but only while its name is free.
        if (exists(previous) && !exists(file))
            renameFile(previous, file);
        QFile::remove(temporary);
        files.syncFolder(file);
        throw KorvelError(message);
    }
    QFile::remove(previous);
    files.syncFolder(file);
}

// The count and lock keep their defaults (0 and none), so storing a fresh record also clears
// earlier failures.
RestoreCredentialStore::Record RestoreCredentialStore::freshRecord(const QString& code, bool mustChange)
{
    Record record;
    record.mustChange = mustChange;
    record.salt = _seams.randomSalt ? _seams.randomSalt() : KorvelSymmetric::randomSalt();
    record.hash = derive(code, record.salt);
    return record;
}

QByteArray RestoreCredentialStore::derive(const QString& code, const QByteArray& salt) const
{
    return _seams.derive ? _seams.derive(code, salt) : KorvelSymmetric::deriveKeyFromPassword(code, salt);
}

RestoreCredentialStore::Record RestoreCredentialStore::loadOrInitialize()
{
    QFile file(recordPath());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw RestoreCredentialUnavailableException();
        // Asks for 67 bytes: a file longer than the record then fails the size test in decode
        // instead of passing as its first 66 bytes.
        return decode(file.read(recordSize + 1));
    }
    if (exists(markerPath()))
        throw RestoreCredentialUnavailableException();
    const Record record = freshRecord(initialCode, true);
    // Record first, marker second: a stop in between leaves a record that loads normally, while
    // the reverse order could leave a marker alone, which is reported as unavailable.
    write(record);
    durableFiles(_seams).writeFile(markerPath(), QByteArray(1, '\1'));
    return record;
}

bool RestoreCredentialStore::verify(const QString& code)
{
    Record record = loadOrInitialize();
    // One clock reading serves both the lock test and the end of a new lock. A lock that ends
    // exactly now has already passed.
    const QDateTime now = _clock.now().toUTC();
    if (record.lockEnd && *record.lockEnd > now)
        throw RestoreCredentialLockedException(*record.lockEnd);
    // A lock that has passed counts for nothing; a correct code also clears it from the file.
    const bool stale = record.lockEnd.has_value() || record.wrongCodes != 0;
    if (record.lockEnd) {
        record.lockEnd.reset();
        record.wrongCodes = 0;
    }
    // change trims the new code before hashing it, so trimming here compares like with like.
    const QByteArray hash = derive(code.trimmed(), record.salt);
    // The comparison takes the same time wherever the hashes differ, so timing does not tell how
    // much matched.
    if (crypto::constantTimeEquals(hash, record.hash)) {
        if (stale) {
            record.wrongCodes = 0;
            write(record);
        }
        return true;
    }
    record.wrongCodes += 1;
    // With 4 failures stored, the next one reaches 5: the count returns to 0 and, at 10:00:00, the
    // lock ends at 10:15:00. Once it passes, five new attempts are available.
    if (record.wrongCodes >= maxWrongCodes) {
        record.wrongCodes = 0;
        record.lockEnd = now.addSecs(lockSeconds);
    }
    // Stored before returning, because the next call reads its count from the file.
    write(record);
    return false;
}

void RestoreCredentialStore::change(const QString& currentCode, const QString& newCode)
{
    // Matched against the trimmed text, since $ would also accept a line break at the end.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4,12}$"));
    const QString trimmed = newCode.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw ArgumentError(QStringLiteral("Usa una clave numérica de 4 a 12 dígitos."));
    // Runs after the format test, so a malformed new code costs neither an attempt nor a key
    // derivation.
    if (!verify(currentCode))
        throw ArgumentError(QStringLiteral("La credencial actual no coincide."));
    write(freshRecord(trimmed, false));
}

// Does not look at the lock, so it still answers while verify throws for one.
bool RestoreCredentialStore::mustChange()
{
    return loadOrInitialize().mustChange;
}

} // namespace korvel
