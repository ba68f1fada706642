/*
 * Start-up runs in two stages. First the data folder is claimed through a RunningCopyLock, and
 * only its holder finishes a cut-short restore and clears leftovers, which has to happen before
 * the database opens. When the claim cannot be made, the same steps are attached to the opening of
 * the database as its condition. Once the services exist, the start-up tasks run one after
 * another, each started when the future of the one before it ends. A failed task or clean-up is
 * written to the debug output and does not stop the rest, while a failed claim does stop the
 * opening.
 */
#include "services/startup.h"

#include "database/korvel_database.h"
#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_register_shared/device_identity.h"
#include "korvel_register_shared/factory_pin.h"
#include "korvel_register_shared/preferences.h"
#include "repositories/backup_leftovers.h"
#include "repositories/backup_repository.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"
#include "services/lan_host_startup.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace korvel {

namespace {

// Every std::exception leads to the fallback, so an identifier that cannot be read does not stop
// the start.
QString resolveDeviceId(Preferences& preferences)
{
    try {
        return DeviceIdentity::resolve(preferences);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("No se pudo leer el identificador del equipo: ")
                + QString::fromUtf8(error.what());
        return DeviceIdentity::fallback();
    }
}

QString resolveFactoryPin(Preferences& preferences)
{
    try {
        return FactoryPin::ensure(preferences);
    } catch (const KorvelError& error) {
        // A PIN that is not saved must not be given to anybody: the login hint shows the saved one. This
        // run creates no user; the next start tries to save a PIN again.
        qDebug().noquote() << QStringLiteral("No se pudo guardar el PIN de fábrica: ") + error.message();
        // Empty is the signal that no PIN was saved: the ensureDefaultUser task tests for it and
        // refuses to create the user.
        return QString();
    }
}

} // namespace

void settleDatabaseFolders(const QString& databasePath, const QString& backupsFolder)
{
    try {
        // The restore is settled before the leftovers are removed. An error here is only logged,
        // so the removal below still runs.
        const QString done = BackupRepository::recoverInterruptedRestore(databasePath);
        if (!done.isEmpty())
            qDebug().noquote() << QStringLiteral("Restauración interrumpida: ") + done;
    } catch (const KorvelError& error) {
        qDebug().noquote() << QStringLiteral("No se pudo terminar la restauración interrumpida: ") + error.message();
    }
    // Both the database's own folder and the backups folder are covered. The paths that come back
    // are those that could not be deleted; they are logged and left in place.
    for (const QString& path : BackupLeftovers::remove(QFileInfo(databasePath).absolutePath(), backupsFolder))
        qDebug().noquote() << QStringLiteral("No se pudo borrar la copia temporal ") + path;
}

StartupClaim claimDatabaseFolders(RunningCopyLock& lock, const QString& databasePath, const QString& backupsFolder)
{
    // claim() repeats a Held answer, so each call made while the lock is held settles the folders
    // again. That is why this must run before the database is open.
    switch (lock.claim()) {
    case RunningCopyLock::Claim::Held:
        settleDatabaseFolders(databasePath, backupsFolder);
        return StartupClaim::ThisCopy;
    case RunningCopyLock::Claim::HeldByAnotherCopy:
        // Blocks for up to the default 2000 ms. A holder that is not listening on its socket
        // cannot be reached, and the answer is then OtherCopyRunning.
        return lock.askHolderToComeForward() ? StartupClaim::OtherCopyCameForward : StartupClaim::OtherCopyRunning;
    case RunningCopyLock::Claim::Unavailable:
        break;
    }
    // Without the lock a second copy could open the same database: no start rather than two.
    return StartupClaim::DataFolderUnavailable;
}

void requireClaimedDatabaseFolders(RunningCopyLock& lock, const QString& databasePath, const QString& backupsFolder)
{
    // Only an Unavailable outcome is tried anew by claim(), so a folder put right since the last
    // attempt is locked and settled here.
    switch (lock.claim()) {
    case RunningCopyLock::Claim::Held:
        settleDatabaseFolders(databasePath, backupsFolder);
        return;
    case RunningCopyLock::Claim::HeldByAnotherCopy:
        throw StateError(RunningCopyLock::AlreadyRunningMessage);
    case RunningCopyLock::Claim::Unavailable:
        break;
    }
    const QString folder = QFileInfo(databasePath).absolutePath();
    // failure() belongs to the claim just made, because claim() resets it before each new try.
    // With the free space it may give a specific error; when it explains nothing, the general
    // message below is thrown.
    if (const auto explained
        = DatabaseWriteError::explainCreation(lock.failure(), databasePath, QStorageInfo(folder).bytesAvailable()))
        throw *explained;
    throw StateError(RunningCopyLock::unavailableMessage(folder));
}

void openOnceDataFolderClaimed(SqlDatabase& database, RunningCopyLock& lock)
{
    // The paths are worked out when the condition runs, not here, so an error from
    // korvelDatabaseFilePath() comes out of the opening. The lock is captured by reference and
    // must still exist then.
    database.setOpeningCondition([&lock] {
        requireClaimedDatabaseFolders(lock, korvelDatabaseFilePath(), BackupRepository::defaultBackupsFolder());
    });
}

StartupClaim claimDatabaseFoldersInDocuments(std::unique_ptr<RunningCopyLock>& lock)
{
    QString databasePath;
    try {
        databasePath = korvelDatabaseFilePath();
    } catch (const KorvelError& error) {
        // Without a Documents folder the database cannot open either; its own error says so.
        qDebug().noquote() << QStringLiteral("No se pudo revisar la carpeta de la base de datos: ") + error.message();
        // The caller's lock pointer is left as it was, so ThisCopy alone does not prove that there
        // is a lock to use.
        return StartupClaim::ThisCopy;
    }
    // Stored with the caller before it is claimed: destroying a held lock releases the folder, so
    // it has to outlive this function.
    lock = std::make_unique<RunningCopyLock>(QFileInfo(databasePath).absolutePath());
    return claimDatabaseFolders(*lock, databasePath, BackupRepository::defaultBackupsFolder());
}

QString defaultPreferencesPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferencias.ini"));
}

AppServices::Setup prepareStartup(const QString& preferencesPath, std::unique_ptr<KorvelDatabase> database)
{
    auto preferences = std::make_unique<Preferences>(preferencesPath);
    // Both values are read while this function still owns the preferences; the return below moves
    // that pointer away.
    QString deviceId = resolveDeviceId(*preferences);
    QString factoryPin = resolveFactoryPin(*preferences);
    return {std::move(database), std::move(preferences), std::move(deviceId), std::move(factoryPin)};
}

QFuture<std::optional<QString>> createAutomaticBackupIfNeeded(AppServices& services)
{
    // The preferences belong to the UI thread: read here, the archive made on a read thread, the date
    // stored back here once the archive exists.
    Preferences* preferences = &services.preferences();
    const bool enabled = BackupRepository::isAutoBackupEnabled(*preferences);
    const std::optional<QDateTime> last = BackupRepository::lastAutoBackupAt(*preferences);
    // One moment serves both the check and the stored date. A backup started at 23:59 on Monday
    // and finished at 00:01 on Tuesday is stored as Monday's, so Tuesday's is still due.
    const QDateTime now = QDateTime::currentDateTime();
    return services.db()
        .readStatement([enabled, last, now](Repositories& repositories) {
            // Works only on the values captured by copy, so the read thread never touches the
            // preferences.
            return repositories.backups().createAutomaticBackupIfNeeded(enabled, last, now);
        })
        .future()
        .then(&services, [preferences, now](const std::optional<QString>& made) {
            // No path means no backup was due, and the stored date stays as it was. A failed
            // backup skips this step and passes its error on through the returned future, so it is
            // not dated either.
            if (made)
                BackupRepository::storeAutoBackupDate(*preferences, now);
            return made;
        });
}

// An entry can fail by throwing from its start function or through its future. Both ways end in
// the entry's failure line, followed by the next task.
QList<StartupTask> defaultStartupTasks()
{
    return {
        {QStringLiteral("ensureDefaultUser"), QStringLiteral("No se pudo preparar el usuario local: "),
         [](AppServices& services) {
             // Hashed with any other PIN, the owner could never sign in: wait for a saved one.
             if (services.factoryPin().isEmpty())
                 throw StateError(
                     QStringLiteral("el PIN de fábrica no está guardado; se intentará en el próximo inicio."));
             return services.db()
                 .run([](Repositories& repositories) { repositories.users().ensureDefaultUser(); })
                 .future();
         }},
        {QStringLiteral("createAutomaticBackupIfNeeded"), QStringLiteral("No se pudo crear el respaldo automático: "),
         [](AppServices& services) { return QFuture<void>(createAutomaticBackupIfNeeded(services)); }},
        {QStringLiteral("syncLanHost"), QStringLiteral("No se pudo iniciar el host LAN de inventario: "),
         &syncLanHostAtStartup},
        // The product search reads an in-memory index; building it now spares the first search the wait.
        {QStringLiteral("warmUpProductSearch"), QStringLiteral("No se pudo preparar la búsqueda de productos: "),
         [](AppServices& services) {
             return services.db()
                 .run([](Repositories& repositories) { repositories.products().warmUpSearch(); })
                 .future();
         }},
    };
}

// Each call takes one task and hands the rest to the next call, so the default four become three,
// then two, then one, and the empty list ends the chain. The services are held by reference and
// must outlive it.
void runStartupTasks(AppServices& services, QList<StartupTask> tasks)
{
    if (tasks.isEmpty())
        return;
    const StartupTask task = tasks.takeFirst();
    // Built after takeFirst(), so it carries only the tasks still to run. It moves its list out
    // when called, so each copy is good for one call.
    auto next = [&services, tasks = std::move(tasks)]() mutable { runStartupTasks(services, std::move(tasks)); };
    auto report = [line = task.failureLine](const QString& message) { qDebug().noquote() << line + message; };
    QFuture<void> running;
    // Guards only the start itself. A task that throws here has no future to wait for, so the
    // chain goes on directly and returns before deliver().
    try {
        running = task.start(services);
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what())); // a KorvelError's what() is its message
        next();
        return;
    }
    // The success and error callbacks hold separate copies of next, each with its own list, so
    // whichever one runs can carry on the chain.
    deliver(running, &services, next, [report, next](const KorvelError& error) mutable {
        report(error.message());
        next();
    });
}

} // namespace korvel
