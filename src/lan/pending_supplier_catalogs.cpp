/*
 * Keeps received catalogues as one .kvx file each, plus a list in memory that mirrors them.
 * submit() decodes an envelope, refuses what does not decode or fit, writes it to disk and then
 * lists it; load() rebuilds the list from the folder once; consume() deletes the file and its
 * entry. The mutex guards the folder, the list and the loaded flag, and changed() is emitted after
 * it is released, so a slot run directly can call catalogs(), which takes the same lock.
 */
#include "lan/pending_supplier_catalogs.h"

#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "korvel_core_sql/durable_files.h"
#include "korvel_crypto/crypto.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>

namespace korvel {

namespace {

qint64 systemMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Being [[noreturn]] lets persist() end in a call to this without returning a path.
[[noreturn]] void refuse()
{
    throw KorvelLanException(CatalogFormatError::untrustedMessage());
}

QByteArray hashOf(const QByteArray& bytes)
{
    return crypto::sha256(bytes).value_or(QByteArray());
}

} // namespace

PendingSupplierCatalogs::PendingSupplierCatalogs(QString folder, MicrosecondsClock clock, FileOperations& operations,
                                                 QObject* parent)
    : QObject(parent)
    , _clock(clock ? std::move(clock) : MicrosecondsClock(&systemMicroseconds))
    , _operations(operations)
    , _folder(std::move(folder))
{ }

QString PendingSupplierCatalogs::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/pending_supplier_catalogs");
}

QString PendingSupplierCatalogs::folder() const
{
    std::lock_guard lock(_mutex);
    return _folder;
}

void PendingSupplierCatalogs::setFolder(const QString& folder)
{
    std::lock_guard lock(_mutex);
    _folder = folder;
}

QList<PendingSupplierCatalog> PendingSupplierCatalogs::catalogs() const
{
    std::lock_guard lock(_mutex);
    return _catalogs;
}

// The folder is read and decoded without the lock, so a submit() need not wait for that work; the
// flag is therefore tested again before the list is replaced, in case another load() finished
// meanwhile.
void PendingSupplierCatalogs::load()
{
    const QString folder = this->folder();
    {
        std::lock_guard lock(_mutex);
        if (_loaded)
            return;
    }
    QList<PendingSupplierCatalog> loaded;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // A leftover ".kvx.tmp" of an interrupted write does not end in .kvx, so it is passed over
        // and not deleted.
        if (!file.fileName().toLower().endsWith(QStringLiteral(".kvx")))
            continue;
        QFile input(file.filePath());
        try {
            if (!input.open(QIODevice::ReadOnly))
                throw CatalogFormatError::untrusted();
            const QByteArray bytes = input.readAll();
            input.close();
            loaded.append({CatalogCodec::decode(QString::fromUtf8(bytes)), file.lastModified(), file.filePath(),
                           hashOf(bytes), bytes.size()});
        } catch (const KorvelError&) {
            // Damaged or tampered with since it arrived: it can never be applied.
            input.close();
            QFile::remove(file.filePath());
        }
    }
    // The arrival time of a file read from disk is its modification time; equal times keep the
    // folder listing's order.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a.receivedAt < b.receivedAt; });
    {
        std::lock_guard lock(_mutex);
        if (_loaded)
            return;
        // Anything received while the folder was read is already on disk and in the list.
        for (const PendingSupplierCatalog& catalog : std::as_const(_catalogs)) {
            if (std::none_of(loaded.begin(), loaded.end(), [&](const auto& c) { return c.path == catalog.path; }))
                loaded.append(catalog);
        }
        _catalogs = loaded;
        _loaded = true;
    }
    Q_EMIT changed();
}

void PendingSupplierCatalogs::submit(const QString& envelope, const QDateTime& receivedAt)
{
    if (envelope.isEmpty())
        throw KorvelLanException(QStringLiteral("Catálogo vacío."));
    KorvelCatalogPayload payload;
    try {
        payload = CatalogCodec::decode(envelope);
    } catch (const CatalogFormatError& error) {
        throw KorvelLanException(error.message()); // untrustworthy, or too large to read
    } catch (const KorvelError&) {
        refuse();
    }
    const QByteArray bytes = envelope.toUtf8();
    const QByteArray hash = hashOf(bytes);
    {
        std::lock_guard lock(_mutex);
        // Tested before the limits, so a repeated envelope is accepted quietly even when there is
        // no room left: no second file and no signal.
        if (std::any_of(_catalogs.begin(), _catalogs.end(), [&](const auto& c) { return c.envelopeHash == hash; }))
            return;
        // The total starts with the new envelope, so a catalogue that brings it exactly to
        // maxTotalBytes still fits, whereas the count is tested before the new one is added.
        qint64 total = bytes.size();
        for (const PendingSupplierCatalog& catalog : std::as_const(_catalogs))
            total += catalog.sizeBytes;
        if (_catalogs.size() >= maxCatalogs || total > maxTotalBytes)
            throw KorvelLanException(noRoomMessage());
        // Written under the lock: two equal envelopes at once must not both make a file.
        const QString path = persist(_folder, bytes);
        _catalogs.append({std::move(payload), receivedAt, path, hash, bytes.size()});
    }
    Q_EMIT changed();
}

QString PendingSupplierCatalogs::persist(const QString& folder, const QByteArray& bytes)
{
    if (!QDir().mkpath(folder))
        refuse();
    const QString stem = folder + u'/' + QString::number(_clock());
    // With a clock reading of 500 the names tried are 500.kvx, 500_2.kvx and so on to 500_999.kvx;
    // when all are taken the catalogue is refused.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString path
            = stem + (attempt == 1 ? QString() : QStringLiteral("_%1").arg(attempt)) + QStringLiteral(".kvx");
        const QString temporary = path + QStringLiteral(".tmp");
        if (QFileInfo::exists(path))
            continue;
        DurableFiles files(_operations);
        // A name taken by a leftover ".tmp" is left alone: try the next one.
        if (DurableFiles::exists(temporary))
            continue;
        try {
            // The bytes are written in full under the temporary name and only then renamed: load()
            // looks at .kvx names alone, so a crash during the write leaves nothing half-written
            // for it to decode.
            files.writeFile(temporary, bytes, DurableFiles::Creation::Exclusive);
            files.rename(temporary, path);
            files.syncFolder(path);
        } catch (const KorvelError&) {
            QFile::remove(temporary);
            refuse();
        }
        return path;
    }
    refuse();
}

void PendingSupplierCatalogs::consume(const PendingSupplierCatalog& catalog)
{
    // A file already gone counts as deleted. When removal fails, the throw comes before the list
    // is touched, so the entry stays and consume() can be called again.
    if (QFileInfo::exists(catalog.path) && !QFile::remove(catalog.path))
        throw KorvelError(QStringLiteral("No se pudo borrar el catálogo recibido."));
    {
        std::lock_guard lock(_mutex);
        _catalogs.removeIf([&](const PendingSupplierCatalog& c) { return c.path == catalog.path; });
    }
    Q_EMIT changed();
}

} // namespace korvel
