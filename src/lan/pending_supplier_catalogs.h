#pragma once

#include "core/security/korvel_catalog_payload.h"
#include "korvel_core_sql/file_operations.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>

namespace korvel {

/** A catalogue a supplier's app sent over the local network, kept as a file until it is applied. */
struct PendingSupplierCatalog
{
    KorvelCatalogPayload payload;
    /** Local time of reception, or the file's last modification time when loaded after a restart. */
    QDateTime receivedAt;
    /** The file that holds the envelope exactly as received; unique per catalogue. */
    QString path;
    /** SHA-256 of the envelope text, to answer a repeat without a second file. */
    QByteArray envelopeHash;
    qint64 sizeBytes = 0;
};

/**
 * The supplier catalogues received over the network and waiting for review, one ".kvx" file each in
 * one folder, so they survive a restart. Holding one is not trusting it: the screen decides what may
 * be applied. The list is guarded by a mutex: submit() runs on the host's threads, the rest on the UI
 * thread; changed() is emitted from the thread that changed the list.
 */
class PendingSupplierCatalogs : public QObject
{
    Q_OBJECT

public:
    /** At most this many catalogues wait at once... */
    static constexpr int maxCatalogs = 20;
    /** ...holding at most this many bytes in all. */
    static constexpr qint64 maxTotalBytes = 64LL * 1024 * 1024;
    /** The refusal of a catalogue that would pass those caps: a matter of room, not of trust. */
    static QString noRoomMessage()
    {
        return QStringLiteral("Hay demasiados catálogos esperando revisión en esta computadora; intenta más tarde.");
    }

    /** Microseconds since the Unix epoch, for file names; tests fix it. */
    using MicrosecondsClock = std::function<qint64()>;

    /** Files are written through @p operations. */
    explicit PendingSupplierCatalogs(QString folder, MicrosecondsClock clock = {},
                                     FileOperations& operations = FileOperations::system(), QObject* parent = nullptr);

    /** "pending_supplier_catalogs" in the application data folder. */
    static QString defaultFolder();
    QString folder() const;
    /** Moves the store to another folder; only before the first load (tests). */
    void setFolder(const QString& folder);

    /** The waiting catalogues, by reception. */
    QList<PendingSupplierCatalog> catalogs() const;

    /**
     * Reads the folder once per store: every plain file whose name ends in ".kvx" (any letter case) that
     * still verifies is listed by modification time; one that does not is deleted. Later calls do nothing.
     */
    void load();

    /**
     * Verifies @p envelope and keeps it: written under a ".tmp" name and synced, then renamed to
     * "<microseconds>.kvx" ("_2", "_3"... when that name is taken) and the folder synced, and appended to
     * the list. An
     * envelope equal to a waiting one is answered without a second file. Throws KorvelLanException
     * "Catálogo vacío." for an empty text, CatalogFormatError's message for one that does not verify or
     * is too large to read, noRoomMessage() for one that would pass the caps, and "Este catálogo no es
     * confiable, contacta a tu proveedor." for one that cannot be written.
     */
    void submit(const QString& envelope, const QDateTime& receivedAt);

    /** Deletes the catalogue's file and takes it off the list. Throws KorvelError when the file stays. */
    void consume(const PendingSupplierCatalog& catalog);

Q_SIGNALS:
    void changed();

private:
    QString persist(const QString& folder, const QByteArray& bytes);

    MicrosecondsClock _clock;
    FileOperations& _operations;
    mutable std::mutex _mutex;
    QString _folder;
    bool _loaded = false;
    QList<PendingSupplierCatalog> _catalogs;
};

} // namespace korvel
