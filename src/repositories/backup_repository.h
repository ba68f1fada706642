#pragma once

#include "core/security/restore_credential_store.h"
#include "korvel_core_sql/file_operations.h"
#include "korvel_errors/korvel_error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

class KorvelDatabase;
class Preferences;
class SqlConnection;

/** One archive as listed: its name, size and modification time, read from the file when built. */
struct BackupEntry
{
    QString fileName;
    qint64 size = 0;
    QDateTime modified;
    QString path;

    static BackupEntry local(const QString& path);
};

/** Where a backup being written has got to; reported from the database worker. */
struct BackupProgress
{
    enum class Step
    {
        /** The live database's quick check. */
        Checking,
        /** VACUUM INTO the temporary copy. */
        Copying,
        /** The copy going into the archive. */
        Compressing,
    };

    Step step = Step::Checking;
    /** Bytes of the step done so far; 0 while the step cannot tell (the check). */
    qint64 doneBytes = 0;
    /** The size of the database being saved, the measure of every step. */
    qint64 totalBytes = 0;

    bool operator==(const BackupProgress&) const = default;
};

/** Receives the progress of a backup on the thread that writes it; it must not block. */
using BackupProgressSink = std::function<void(const BackupProgress&)>;

/**
 * A restore that failed after the database was closed. previousKept tells whether the previous
 * database file is back under its name; the database stays closed either way.
 */
class RestoreSwapError : public KorvelError
{
public:
    RestoreSwapError(QString message, bool previousKept)
        : KorvelError(std::move(message))
        , _previousKept(previousKept)
    { }
    bool previousKept() const { return _previousKept; }

private:
    bool _previousKept;
};

/**
 * An archive's database that passed every check, waiting in its extraction file beside the live
 * database. Deleting it deletes the file unless it was swapped in.
 */
class RestoreCandidate
{
public:
    explicit RestoreCandidate(QString path)
        : _path(std::move(path))
    { }
    ~RestoreCandidate();
    RestoreCandidate(const RestoreCandidate&) = delete;
    RestoreCandidate& operator=(const RestoreCandidate&) = delete;
    const QString& path() const { return _path; }

private:
    QString _path;
};

/**
 * Full backups of the business database as ".kvrb" archives: a zip holding "korvel_pos.sqlite" (a
 * consistent copy made with VACUUM INTO) and then "manifest.kvn" (format, time stamp, the copy's
 * SHA-256 and the schema version), in the folder "Korvel POS Respaldos" of the Documents folder.
 * Archives hold every PIN hash, so they and every temporary copy are readable by the owner only.
 * Runs on the database worker; the preference helpers are for the UI thread.
 */
class BackupRepository
{
public:
    static constexpr qint64 maxArchiveBytes = 2147483648LL;
    static constexpr qint64 maxDatabaseBytes = 8589934592LL;
    static constexpr qint64 maxManifestBytes = 1048576;
    static constexpr int maxFileEntries = 4;

    /**
     * @p backupsFolder replaces the Documents folder's "Korvel POS Respaldos" (tests); @p store keeps the
     * restore code.
     */
    explicit BackupRepository(KorvelDatabase& database, QString backupsFolder = {},
                              RestoreCredentialStore store = RestoreCredentialStore());

    /**
     * Writes one archive stamped @p stamp (now when absent) and answers its path. The live database and
     * the copy are checked first: a damaged one throws "La base de datos está dañada.". The archive is
     * written under a temporary name and renamed into place once whole. File-system, zip and SQLite
     * failures reach the caller. Temporary files never survive the call. @p progress, when given, hears of
     * each step as it starts and of its bytes as they go, a few hundred times at most.
     */
    QString createBackup(const std::optional<QDateTime>& stamp = std::nullopt,
                         const BackupProgressSink& progress = {});

    /** The archives of the backups folder (not its subfolders), newest first; none without the folder. */
    QList<BackupEntry> listBackups() const;

    /** The folder the archives go to, created when missing. */
    QString backupsDir() const;
    /** "Korvel POS Respaldos" in the Documents folder, without creating it. */
    static QString defaultBackupsFolder();

    /**
     * Checks @p entry completely under the restore code @p code, without touching the live database:
     * code, sizes (counted while reading), entries, manifest, hash, the database's integrity and
     * version. Throws a KorvelError with the reason; answers the checked database.
     */
    std::unique_ptr<RestoreCandidate> checkRestore(const BackupEntry& entry, const QString& code);
    /**
     * Closes the database for good and puts @p candidate in its place (see RestoreSwap: the live name
     * always holds a whole database, and the previous one is kept until the restored one passes its
     * check). Throws RestoreSwapError after bringing the previous files back.
     */
    void swapIn(RestoreCandidate& candidate);
    /**
     * At start-up, before the database at @p livePath is opened: finishes or undoes a restore that was
     * cut short (RestoreSwap::recover). Answers what it did, empty when nothing was left.
     */
    static QString recoverInterruptedRestore(const QString& livePath);
    /** checkRestore() then swapIn(). */
    void restoreBackup(const BackupEntry& entry, const QString& code);
    /** Replaces the file-system calls of backups and restores (tests record them); outlives this. */
    void setFileOperations(FileOperations& operations) { _fileOperations = &operations; }
    /** Replaces the check of the swapped-in file (tests). */
    void setRestoredFileCheck(std::function<int(const QString&)> check) { _restoredFileCheck = std::move(check); }

    /** The restore code's change; see RestoreCredentialStore::change. */
    void changeRestoreCredential(const QString& currentCode, const QString& newCode);
    /** True while the restore code is still the initial temporary one. */
    bool restoreCredentialMustChange();

    /** @name The automatic daily backup's switch and date, kept in the preferences (UI thread). */
    ///@{
    static bool isAutoBackupEnabled(const Preferences& preferences);
    static void setAutoBackupEnabled(Preferences& preferences, bool enabled);
    /** The stored date at local midnight; none when absent or unreadable. */
    static std::optional<QDateTime> lastAutoBackupAt(const Preferences& preferences);
    static void storeAutoBackupDate(Preferences& preferences, const QDateTime& at);
    /** yyyy-MM-dd of @p at's local date. */
    static QString dateOnly(const QDateTime& at);
    ///@}

    /**
     * Makes today's automatic backup when @p enabled and @p lastAutoBackupAt is not today (as of @p now).
     * Answers the archive's path, or none when no backup was due. The caller stores the date.
     */
    std::optional<QString> createAutomaticBackupIfNeeded(bool enabled, const std::optional<QDateTime>& lastAutoBackupAt,
                                                         const QDateTime& now);

    /** "korvel_pos_respaldo_" + local yyyyMMdd_HHmmss of @p stamp + ".kvrb". */
    static QString archiveName(const QDateTime& stamp);
    /** The manifest's JSON text, members in their fixed order. */
    static QString manifestJson(const QDateTime& stamp, const QString& sha256Hex, int schemaVersion);

private:
    /** The quick check of the live database, run on @p connection. */
    static void assertDatabaseIntegrity(SqlConnection& connection);
    /** VACUUM INTO @p copyPath on @p connection, telling @p progress how much of the copy is written. */
    static void copyDatabase(SqlConnection& connection, const QString& copyPath, const BackupProgress& start,
                             const BackupProgressSink& progress);
    QString databasePath();

    KorvelDatabase& _database;
    QString _backupsFolder;
    RestoreCredentialStore _store;
    std::function<int(const QString&)> _restoredFileCheck;
    FileOperations* _fileOperations = &FileOperations::system();
};

} // namespace korvel
