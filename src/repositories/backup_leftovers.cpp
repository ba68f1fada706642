#include "repositories/backup_leftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace korvel {

namespace {

bool matches(const QString& pattern, const QString& fileName)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(fileName).hasMatch();
}

const QString sqliteSides = QStringLiteral("(-wal|-shm|-journal)?");
const QString stamp = QStringLiteral("\\d{8}_\\d{6}");

bool isPlainFile(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

void removeMatching(const QString& folder, bool (*isLeftover)(const QString&), QStringList& kept)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (isLeftover(name) && isPlainFile(path) && !QFile::remove(path))
            kept << path;
    }
}

} // namespace

bool BackupLeftovers::isDatabaseFolderLeftover(const QString& fileName)
{
    return matches(QStringLiteral("\\.korvel_restore_\\d+\\.sqlite") + sqliteSides, fileName);
}

bool BackupLeftovers::isBackupsFolderLeftover(const QString& fileName)
{
    return matches(QStringLiteral("\\.") + stamp + QStringLiteral("\\.sqlite\\.tmp") + sqliteSides, fileName)
        || matches(QStringLiteral("\\.") + stamp + QStringLiteral("\\.manifest\\.tmp"), fileName)
        || matches(QStringLiteral("\\.korvel_pos_respaldo_") + stamp + QStringLiteral("\\.kvrb\\.part"), fileName);
}

QStringList BackupLeftovers::remove(const QString& databaseFolder, const QString& backupsFolder)
{
    QStringList kept;
    removeMatching(databaseFolder, &isDatabaseFolderLeftover, kept);
    removeMatching(backupsFolder, &isBackupsFolderLeftover, kept);
    return kept;
}

} // namespace korvel
