#include "repositories/backup_repository.h"

namespace korvel {

BackupRepository::BackupRepository(KorvelDatabase& database)
    : _database(database)
{ }

void BackupRepository::createAutomaticBackupIfNeeded()
{
    static_cast<void>(_database);
}

} // namespace korvel
