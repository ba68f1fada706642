#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

class KorvelDatabase;

/**
 * Full backups of the business database as ".kvrb" archives: a zip holding "korvel_pos.sqlite" (a
 * consistent copy made with VACUUM INTO) and then "manifest.kvn" (format, time stamp, the copy's
 * SHA-256 and the schema version), in the folder "Korvel POS Respaldos" of the Documents folder.
 */
class BackupRepository
{
public:
    /** @p backupsFolder replaces the Documents folder's "Korvel POS Respaldos" (tests). */
    explicit BackupRepository(KorvelDatabase& database, QString backupsFolder = {});

    /**
     * Writes one archive stamped @p stamp (now when absent) and answers its path. The live database and
     * the copy are checked first: a damaged one throws FormatError "La base de datos está dañada.".
     * File-system, zip and SQLite failures reach the caller. Temporary files never survive the call.
     */
    QString createBackup(const std::optional<QDateTime>& stamp = std::nullopt);

    /** The folder the archives go to, created when missing. */
    QString backupsDir() const;

    /**
     * Makes today's automatic backup when the automatic daily backup is switched on and none was made
     * today. Automatic backups do not exist yet in this build, so nothing is made.
     */
    void createAutomaticBackupIfNeeded();

    /** "korvel_pos_respaldo_" + local yyyyMMdd_HHmmss of @p stamp + ".kvrb". */
    static QString archiveName(const QDateTime& stamp);
    /** The manifest's JSON text, members in their fixed order. */
    static QString manifestJson(const QDateTime& stamp, const QString& sha256Hex, int schemaVersion);

private:
    void assertDatabaseIntegrity();

    KorvelDatabase& _database;
    QString _backupsFolder;
};

} // namespace korvel
