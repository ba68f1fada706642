#pragma once

namespace korvel {

class KorvelDatabase;

/** Backups of the database file. */
class BackupRepository
{
public:
    explicit BackupRepository(KorvelDatabase& database);

    /**
     * Makes today's automatic backup when the automatic daily backup is switched on and none was made
     * today. Automatic backups do not exist yet in this build, so nothing is made.
     */
    void createAutomaticBackupIfNeeded();

private:
    KorvelDatabase& _database;
};

} // namespace korvel
