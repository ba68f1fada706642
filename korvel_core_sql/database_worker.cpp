#include "korvel_core_sql/database_worker.h"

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
    QMutexLocker lock(&_postMutex);
    if (!_accepting)
        return false;
    QMetaObject::invokeMethod(_context.get(), std::move(task), Qt::QueuedConnection);
    return true;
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
