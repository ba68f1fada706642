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
    runQuery(_generation);
}

void WatchQueryBase::replaceTables(QSet<QString> tables)
{
    _tables = std::move(tables);
    ++_generation;
}

bool WatchQueryBase::answerArrived(quint64 generation)
{
    _running = false;
    if (generation == _generation)
        return true;
    start();
    return false;
}

void WatchQueryBase::answerDelivered()
{
    // The receiver may have started the next run itself (a new query); that run covers the changes too.
    if (_stale && !_running)
        start();
}

void WatchQueryBase::onTablesChanged(const TableChanges& changes)
{
    if (changes.intersects(_tables))
        start();
}

} // namespace korvel
