#include "korvel_core_sql/database_worker.h"

#include <algorithm>

namespace korvel {

DatabaseWorker::DatabaseWorker(QObject* parent)
    : QObject(parent)
    , _context(std::make_unique<QObject>())
{
    _thread.setObjectName(QStringLiteral("korvel-database"));
    _context->moveToThread(&_thread);
    _thread.start();
}

DatabaseWorker::~DatabaseWorker()
{
    stop();
}

bool DatabaseWorker::post(std::function<void()> task)
{
    return post(std::move(task), WorkLane::current());
}

bool DatabaseWorker::post(std::function<void()> task, std::shared_ptr<const WorkLane> lane)
{
    QMutexLocker lock(&_postMutex);
    if (!_accepting)
        return false;
    _queued.push_back({std::move(task), std::move(lane)});
    // One run per task, queued in order: what was posted before stop() still runs before its last task.
    QMetaObject::invokeMethod(_context.get(), [this] { runNext(); }, Qt::QueuedConnection);
    return true;
}

void DatabaseWorker::runNext()
{
    std::function<void()> task;
    {
        QMutexLocker lock(&_postMutex);
        // The queue holds at most a few tasks of lanes (each LAN thread waits for its own), so the scan is short.
        auto next = std::find_if(_queued.begin(), _queued.end(),
                                 [](const Queued& queued) { return !queued.lane || !queued.lane->pressing(); });
        if (next == _queued.end())
            next = _queued.begin();
        task = std::move(next->task);
        _queued.erase(next);
    }
    task();
}

void DatabaseWorker::publish(const TableChanges& changes)
{
    QMetaObject::invokeMethod(
        this, [this, changes] { Q_EMIT tablesChanged(changes); }, Qt::QueuedConnection);
}

void DatabaseWorker::stop(std::function<void()> lastTask)
{
    {
        QMutexLocker lock(&_postMutex);
        if (_accepting) {
            _accepting = false;
            // Queued behind everything already submitted, so those tasks still run.
            QMetaObject::invokeMethod(
                _context.get(),
                [lastTask = std::move(lastTask)] {
                    if (lastTask)
                        lastTask();
                    QThread::currentThread()->quit();
                },
                Qt::QueuedConnection);
        }
    }
    // A task on the worker that stops it would wait for itself.
    if (QThread::currentThread() != &_thread)
        _thread.wait();
}

} // namespace korvel
