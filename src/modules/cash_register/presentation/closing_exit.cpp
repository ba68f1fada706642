#include "modules/cash_register/presentation/closing_exit.h"

#include "repositories/backup_repository.h"
#include "repositories/repositories.h"

#include <QCoreApplication>

namespace korvel {

std::function<QString(Repositories&, const BackupProgressSink&)>& ClosingExit::backup()
{
    static std::function<QString(Repositories&, const BackupProgressSink&)> backup
        = [](Repositories& repositories, const BackupProgressSink& progress) {
              return repositories.backups().createBackup(std::nullopt, progress);
          };
    return backup;
}

std::function<void(int)>& ClosingExit::exit()
{
    // Leaving the event loop ends the process once main returns, with the database closed properly.
    static std::function<void(int)> exit = [](int code) { QCoreApplication::exit(code); };
    return exit;
}

} // namespace korvel
