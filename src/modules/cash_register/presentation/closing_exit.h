#pragma once

#include "repositories/backup_repository.h"

#include <QString>
#include <functional>

namespace korvel {

class Repositories;

/**
 * How the application ends after a shift is closed: the exit backup (run on the database worker) and
 * the exit itself. Tests replace both.
 */
struct ClosingExit
{
    /**
     * Makes the exit backup, telling its sink how far it got, and answers its path;
     * BackupRepository::createBackup by default.
     */
    static std::function<QString(Repositories&, const BackupProgressSink&)>& backup();
    /** Ends the application with a code; leaves the event loop by default. */
    static std::function<void(int)>& exit();
};

} // namespace korvel
