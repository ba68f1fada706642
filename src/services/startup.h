#pragma once

#include "services/app_services.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

namespace korvel {

/**
 * What main settles before the container exists: the preferences file, this register's identifier
 * (or the one-run fallback, with its debug line) and the installation's factory PIN (empty, with its
 * debug line, when it could not be saved).
 */
AppServices::Setup prepareStartup(const QString& preferencesPath, std::unique_ptr<KorvelDatabase> database);

/**
 * Run first, before the database at @p databasePath is opened and before anything uses the backups
 * folder: finishes or undoes a restore that was cut short, then removes the leftovers of cut-short
 * backups and restore checks (BackupLeftovers). Failures only write their debug lines.
 */
void settleDatabaseFolders(const QString& databasePath, const QString& backupsFolder);

/** settleDatabaseFolders() for the database in the Documents folder and its backups folder. */
void settleDatabaseFoldersInDocuments();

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
