#include "korvel_core_sql/database_worker.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>

namespace korvel {

DatabaseWorker::DatabaseWorker(QObject* parent)
    : DatabaseWorker(WriterShare(), parent)
{ }

DatabaseWorker::DatabaseWorker(WriterShare share, QObject* parent)
    : QObject(parent)
    , _context(std::make_unique<QObject>())
    , _share(std::move(share))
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
    _posted.wakeAll();
    // One run per task, queued in order: what was posted before stop() still runs before its last task.
    QMetaObject::invokeMethod(_context.get(), [this] { runNext(); }, Qt::QueuedConnection);
    return true;
}

void DatabaseWorker::runNext()
{
    QMutexLocker lock(&_postMutex);
    const auto next = nextToRun(lock);
    const bool pressing = next->lane && next->lane->pressing();
    const std::function<void()> task = std::move(next->task);
    _queued.erase(next);
    lock.unlock();
    const WriterShare::Clock::time_point start = _share.now();
    task();
    const WriterShare::Clock::time_point end = _share.now();
    lock.relock();
    _share.ran(pressing, start, end);
}

std::deque<DatabaseWorker::Queued>::iterator DatabaseWorker::nextToRun(QMutexLocker<QMutex>& lock)
{
    for (;;) {
        // The queue holds at most a few tasks of lanes (each LAN thread waits for its own), so the scan is short.
        const auto other = std::find_if(_queued.begin(), _queued.end(), [](const Queued& queued) {
            return !queued.lane || !queued.lane->pressing();
        });
        const WriterShare::Clock::time_point now = _share.now();
        // Stopping runs everything already queued, share or not.
        if (other != _queued.end() || !_accepting || _share.pressingMayStart(now))
            return other != _queued.end() ? other : _queued.begin();
        // Only pressing work waits: for another party's write, or for the others to fall quiet. A lane that
        // stops pressing meanwhile is seen at the latest then.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(_share.othersQuietAt() - now);
        _posted.wait(lock.mutex(), QDeadlineTimer(std::max<qint64>(wait.count(), 1)));
    }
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
            _posted.wakeAll();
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
