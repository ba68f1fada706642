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

bool DatabaseWorker::post(std::function<void()> task, Priority priority)
{
    QMutexLocker lock(&_postMutex);
    if (!_accepting)
        return false;
    QMetaObject::invokeMethod(_context.get(), std::move(task), Qt::QueuedConnection);
    stopReadsFor(priority);
    return true;
}

void DatabaseWorker::stopReadsFor(Priority priority)
{
    for (const std::shared_ptr<YieldingRead>& read : _yieldingReads) {
        if (priority == Priority::Sale) {
            read->stop->stop();
        } else if (priority == Priority::Normal && read->normalYields < MaxYields) {
            read->stop->stop();
            read->stoppedByNormal = true;
        }
    }
}

void DatabaseWorker::postYielding(std::shared_ptr<YieldingRead> read)
{
    QMutexLocker lock(&_postMutex);
    read->stoppedByNormal = false;
    const quint64 asked = read->stop->count();
    // Queued like background work, so that a yielding read asked for while another runs does not stop it.
    const bool queued = _accepting
        && QMetaObject::invokeMethod(
                            _context.get(),
                            [this, read, asked] {
                                bool done = false;
                                {
                                    const ReadStop::Scope scope(read->stop, asked);
                                    done = read->attempt();
                                }
                                afterAttempt(read, done);
                            },
                            Qt::QueuedConnection);
    const auto found = std::find(_yieldingReads.begin(), _yieldingReads.end(), read);
    if (queued && found == _yieldingReads.end())
        _yieldingReads.push_back(read);
    else if (!queued && found != _yieldingReads.end())
        _yieldingReads.erase(found);
}

void DatabaseWorker::afterAttempt(const std::shared_ptr<YieldingRead>& read, bool done)
{
    {
        QMutexLocker lock(&_postMutex);
        if (done) {
            _yieldingReads.erase(std::find(_yieldingReads.begin(), _yieldingReads.end(), read));
            return;
        }
        if (read->stoppedByNormal)
            ++read->normalYields;
    }
    // Behind the work it stepped aside for, which is already queued.
    postYielding(read);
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
