/*
 * Deletes stray files picked by name: each folder has its own test, and one shared loop lists the
 * folder, applies the test and tries the removal, collecting the paths that failed.
 */
#include "repositories/backup_leftovers.h"

#include "korvel_core_sql/durable_files.h"
#include "korvel_errors/korvel_error.h"

#include <QDir>
#include <QRegularExpression>

namespace korvel {

namespace {

bool matches(const QString& pattern, const QString& fileName)
{
    // Anchored, so the pattern must cover the whole name, not just a part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(fileName).hasMatch();
}

const QString sqliteSides = QStringLiteral("(-wal|-shm|-journal)?");
// Checks digits only, not a real date: 99999999_999999 matches too.
const QString stamp = QStringLiteral("\\d{8}_\\d{6}");
/** The six characters libzip adds to the name of the archive it writes, before it renames it. */
const QString zipTemporary = QStringLiteral("(\\.[A-Za-z0-9]{6})?");

void removeMatching(DurableFiles& files, const QString& folder, bool (*isLeftover)(const QString&), QStringList& kept)
{
    // QDir takes an empty path for the working directory, which would then be swept.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // The names sought start with a dot, so a listing without Hidden would miss them on Unix.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (!isLeftover(name) || !DurableFiles::isPlainFile(path))
            continue;
        try {
            files.remove(path);
        } catch (const KorvelError&) {
            // One failure doesn't end the sweep; the remaining names are still tried.
            kept << path;
        }
    }
}

} // namespace

bool BackupLeftovers::isDatabaseFolderLeftover(const QString& fileName)
{
    return matches(QStringLiteral("\\.korvel_restore_\\d+\\.sqlite") + sqliteSides, fileName);
}

bool BackupLeftovers::isBackupsFolderLeftover(const QString& fileName)
{
    // ".20240105_183000.sqlite.tmp-wal" matches; a finished archive, with no leading dot and no
    // ".part", doesn't.
    return matches(QStringLiteral("\\.") + stamp + QStringLiteral("\\.sqlite\\.tmp") + sqliteSides, fileName)
        || matches(QStringLiteral("\\.") + stamp + QStringLiteral("\\.manifest\\.tmp"), fileName)
        || matches(QStringLiteral("\\.korvel_pos_respaldo_") + stamp + QStringLiteral("\\.kvrb\\.part") + zipTemporary,
                   fileName);
}

QStringList BackupLeftovers::remove(const QString& databaseFolder, const QString& backupsFolder)
{
    QStringList kept;
    DurableFiles files;
    removeMatching(files, databaseFolder, &isDatabaseFolderLeftover, kept);
    removeMatching(files, backupsFolder, &isBackupsFolderLeftover, kept);
    return kept;
}

} // namespace korvel
