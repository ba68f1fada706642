/*
 * Seals short texts into Base64 blobs with a key file and opens them again. protect and unprotect
 * both get the key through key(), which reads the file on each call; only protect lets it create a
 * missing one. Each failure ends in fail, so callers receive either a complete result or a
 * StateError.
 */
#include "core/security/secret_protector.h"

#include "korvel_core_sql/durable_files.h"
#include "korvel_crypto/aes_gcm.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace korvel {

namespace {

const QByteArray magic = QByteArrayLiteral("KVP1");

// Being noreturn, it lets the code after a failed check use the optional values without testing
// them again.
[[noreturn]] void fail(const QString& detail)
{
    throw StateError(QStringLiteral("No se pudo proteger la clave LAN: ") + detail);
}

/**
 * Writes a new key file with mode 0600, its folder synced: secrets sealed with the key are stored right
 * after, and a power cut must not keep them while losing the key's name. Refuses to touch a file that
 * appeared meanwhile.
 */
void createKeyFile(FileOperations& operations, const QString& path, const QByteArray& key)
{
    try {
        DurableFiles files(operations);
        files.writeFile(path, key, DurableFiles::Creation::Exclusive);
        // The data folder may be new as well: its own name is kept by its parent.
        files.syncFolder(QFileInfo(path).absolutePath());
    } catch (const KorvelError&) {
        fail(QStringLiteral("no se pudo escribir el archivo de clave"));
    }
}

} // namespace

SecretProtector::SecretProtector(QString folder, FileOperations& operations)
    : _folder(std::move(folder))
    , _operations(operations)
{ }

QString SecretProtector::keyFilePath() const
{
    return QDir(_folder).filePath(keyFileName.toString());
}

QByteArray SecretProtector::key(bool create) const
{
    QFile file(keyFilePath());
    if (!file.exists()) {
        // Opening a blob must not create a key: a new random one could not open anything sealed
        // earlier, and the missing file would go unnoticed.
        if (!create)
            fail(QStringLiteral("falta el archivo de clave"));
        if (!QDir().mkpath(_folder))
            fail(QStringLiteral("no se pudo crear la carpeta de datos"));
        QFile::setPermissions(_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::optional<QByteArray> fresh = crypto::randomBytes(crypto::aes256KeySize);
        if (!fresh)
            fail(QStringLiteral("no hay datos aleatorios"));
        createKeyFile(_operations, keyFilePath(), *fresh);
    }
    // A key just created is read back from disk too, so new and existing files pass the same size
    // check.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no se pudo leer el archivo de clave"));
    // One byte more than the key size is requested, so an overlong file is rejected rather than
    // cut to 32 bytes.
    const QByteArray bytes = file.read(crypto::aes256KeySize + 1);
    if (bytes.size() != crypto::aes256KeySize)
        fail(QStringLiteral("el archivo de clave está dañado"));
    return bytes;
}

QString SecretProtector::protect(const QString& secret) const
{
    const QByteArray keyBytes = key(true);
    // GCM must not use a nonce twice under one key, so each call draws a new one; the same secret
    // therefore gives different blobs.
    const std::optional<QByteArray> nonce = crypto::randomBytes(crypto::gcmNonceSize);
    const std::optional<QByteArray> sealed
        = nonce ? crypto::aes256GcmSeal(keyBytes, *nonce, secret.toUtf8()) : std::nullopt;
    if (!sealed)
        fail(QStringLiteral("falló el cifrado"));
    return crypto::base64Encode(magic + *nonce + *sealed);
}

QString SecretProtector::unprotect(const QString& blob) const
{
    const std::optional<QByteArray> bytes = crypto::base64Decode(blob);
    // The minimum is 4 + 12 + 16 = 32 bytes, the blob of an empty secret. The check also keeps the
    // slices below within range.
    if (!bytes || bytes->size() < magic.size() + crypto::gcmNonceSize + crypto::gcmTagSize || !bytes->startsWith(magic))
        fail(QStringLiteral("el dato protegido no es válido"));
    const QByteArrayView view(*bytes);
    const QByteArrayView nonce = view.sliced(magic.size(), crypto::gcmNonceSize);
    const std::optional<QByteArray> plain
        = crypto::aes256GcmOpen(key(false), nonce, view.sliced(magic.size() + crypto::gcmNonceSize));
    if (!plain)
        fail(QStringLiteral("el dato protegido no abre con la clave de este equipo"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens while the QString is built, so hasError has an answer only after this line.
    // Stateless makes a sequence cut off at the end count as an error.
    QString text = decoder.decode(*plain);
    if (decoder.hasError())
        fail(QStringLiteral("el dato protegido no es texto"));
    return text;
}

} // namespace korvel
