#include "korvel_core_sql/database_worker.h"

#include <optional>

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
    if (!queue(std::move(task)))
        return false;
    _yield->stop();
    return true;
}

bool DatabaseWorker::postInBackground(std::function<void()> task)
{
    return queue(std::move(task));
}

bool DatabaseWorker::queue(std::function<void()> task)
{
    QMutexLocker lock(&_postMutex);
    if (!_accepting)
        return false;
    QMetaObject::invokeMethod(_context.get(), std::move(task), Qt::QueuedConnection);
    return true;
}

void DatabaseWorker::postYielding(std::shared_ptr<YieldingAttempt> attempt, int yields)
{
    // Queued like background work, so that a yielding read asked for while another runs does not stop it.
    queue([this, attempt = std::move(attempt), yields] {
        const bool mayYield = yields < MaxYields;
        bool done = false;
        {
            std::optional<ReadStop::Scope> scope;
            if (mayYield)
                scope.emplace(_yield, _yield->count());
            done = (*attempt)(mayYield);
        }
        // Behind the work it stepped aside for, which is already queued.
        if (!done)
            postYielding(attempt, yields + 1);
    });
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
