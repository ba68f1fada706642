#include "korvel_core_sql/watch_query.h"

namespace korvel {

WatchQueryBase::WatchQueryBase(DatabaseWorker& worker, QSet<QString> tables, QObject* receiver)
    : QObject(receiver)
    , _worker(worker)
    , _tables(std::move(tables))
{
    connect(&_worker, &DatabaseWorker::tablesChanged, this, &WatchQueryBase::onTablesChanged);
}

void WatchQueryBase::start()
{
    if (_running) {
        _stale = true;
        return;
    }
    _running = true;
    _stale = false;
    runQuery();
}

void WatchQueryBase::queryFinished()
{
    _running = false;
    if (_stale)
        start();
}

void WatchQueryBase::onTablesChanged(const TableChanges& changes)
{
    if (changes.intersects(_tables))
        start();
}

} // namespace korvel
