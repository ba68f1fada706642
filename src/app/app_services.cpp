#include "app/app_services.h"

namespace korvel {

AppServices::AppServices(std::unique_ptr<KorvelDatabase> database, QObject* parent)
    : QObject(parent)
    , _database(std::move(database))
    , _repositories(*_database)
    , _runner(_worker, _repositories)
{
    _database->setChangeListener([this](const TableChanges& changes) { _worker.publish(changes); });
}

AppServices::~AppServices()
{
    _worker.stop([database = _database.get()] { database->close(); });
}

} // namespace korvel
