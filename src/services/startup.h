#pragma once

#include "services/app_services.h"
#include "services/running_copy_lock.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

/**
 * What main settles before the container exists: the preferences file, this register's identifier
 * (or the one-run fallback, with its debug line) and the installation's factory PIN (empty, with its
 * debug line, when it could not be saved).
 */
AppServices::Setup prepareStartup(const QString& preferencesPath, std::unique_ptr<KorvelDatabase> database);

/**
 * Run only by the one running copy (claimDatabaseFolders()), before the database at @p databasePath is
 * opened and before anything uses the backups folder: finishes or undoes a restore that was cut short,
 * then removes the leftovers of cut-short backups and restore checks (BackupLeftovers). Failures only
 * write their debug lines.
 */
void settleDatabaseFolders(const QString& databasePath, const QString& backupsFolder);

/** How a start-up stands with the other running copies of the application. */
enum class StartupClaim
{
    /** This process is the one running copy: it goes on. */
    ThisCopy,
    /** Another copy runs and was asked to bring its window forward: this one ends. */
    OtherCopyCameForward,
    /** Another copy runs and could not be reached: this one says so and ends. */
    OtherCopyRunning,
    /**
     * The lock cannot be made in the data folder (it cannot be written): this one goes on without
     * touching the folder, and its database opens only once the folder is claimed
     * (requireClaimedDatabaseFolders()); the failed-start page says what to put right meanwhile.
     */
    DataFolderUnavailable,
};

/**
 * Run first, before anything touches the data folder: claims the folder of @p databasePath with
 * @p lock and, only while this process holds it, settles the folders (settleDatabaseFolders()). When
 * another copy holds it, that copy is asked to come forward and no file is touched: its backup or
 * restore may be running. A lock that cannot be made at all stops the start and touches nothing.
 */
StartupClaim claimDatabaseFolders(RunningCopyLock& lock, const QString& databasePath, const QString& backupsFolder);

/**
 * What opening the database waits for after a start that could not claim its folder: claims it with
 * @p lock again and, once held, settles the folders as claimDatabaseFolders() does. Meanwhile it throws
 * what the failed-start page shows: a DatabaseWriteError naming the folder that cannot be written (as when
 * the database's own files cannot be made there), or, when another copy took the folder meanwhile, that
 * Korvel POS is already open. Runs where the database opens (its worker).
 */
void requireClaimedDatabaseFolders(RunningCopyLock& lock, const QString& databasePath, const QString& backupsFolder);

/**
 * Makes requireClaimedDatabaseFolders(), for the database in the Documents folder and its backups folder,
 * the condition of opening @p database; @p lock outlives it.
 */
void openOnceDataFolderClaimed(SqlDatabase& database, RunningCopyLock& lock);

/**
 * claimDatabaseFolders() for the database in the Documents folder and its backups folder; @p lock
 * receives the lock on that folder (none when there is no Documents folder).
 */
StartupClaim claimDatabaseFoldersInDocuments(std::unique_ptr<RunningCopyLock>& lock);

/** The preferences file in the user's configuration folder. */
QString defaultPreferencesPath();

/**
 * Makes today's automatic backup when the daily backup is switched on and none was made today, and
 * then stores today's date. Answers the archive's path, or none when no backup was due. UI thread.
 */
QFuture<std::optional<QString>> createAutomaticBackupIfNeeded(AppServices& services);

/** One start-up task: its name, the debug line written before its error, and what it does. */
struct StartupTask
{
    QString name;
    /** Written, followed by the error's text, when the task fails. */
    QString failureLine;
    /** Starts the task; the future ends with it. May throw. */
    std::function<QFuture<void>(AppServices&)> start;
};

/**
 * The tasks run after the first frame, in order: the default owner (not while there is no saved
 * factory PIN), the automatic backup, the LAN host.
 */
QList<StartupTask> defaultStartupTasks();

/**
 * Runs @p tasks one after the other, each after the previous one ended, each guarded so that a
 * failure only writes its debug line and the next still runs. Returns at once.
 */
void runStartupTasks(AppServices& services, QList<StartupTask> tasks = defaultStartupTasks());

} // namespace korvel
