#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

/**
 * What a backup or a restore check of ours that was cut short (a kill, a power cut) leaves behind:
 * whole copies of the database with every PIN hash. Only our own naming patterns count:
 * - in the database folder, the extraction file ".korvel_restore_<n>.sqlite" (and the side files its
 *   check may have made);
 * - in the backups folder, ".<stamp>.sqlite.tmp" (and its side files), ".<stamp>.manifest.tmp",
 *   ".korvel_pos_respaldo_<stamp>.kvrb.part" and the file libzip writes it through,
 *   ".korvel_pos_respaldo_<stamp>.kvrb.part.XXXXXX", the stamp being yyyyMMdd_HHmmss.
 * A restore's copy of the previous database, "<database>.korvel_pre_restore.part", is RestoreSwap's.
 */
class BackupLeftovers
{
public:
    static bool isDatabaseFolderLeftover(const QString& fileName);
    static bool isBackupsFolderLeftover(const QString& fileName);

    /**
     * Removes the leftovers (plain files only, no folders, nothing below them) from both folders; run at
     * start-up, before anything else uses them. Answers the paths it could not remove.
     */
    static QStringList remove(const QString& databaseFolder, const QString& backupsFolder);
};

} // namespace korvel
