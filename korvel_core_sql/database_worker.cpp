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

void DatabaseWorker::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(_context.get(), std::move(task), Qt::QueuedConnection);
}

void DatabaseWorker::publish(const TableChanges& changes)
{
    QMetaObject::invokeMethod(
        this, [this, changes] { Q_EMIT tablesChanged(changes); }, Qt::QueuedConnection);
}

void DatabaseWorker::stop(std::function<void()> lastTask)
{
    if (!_thread.isRunning())
        return;
    // Queued behind everything already submitted, so those tasks still run.
    post([lastTask = std::move(lastTask)] {
        if (lastTask)
            lastTask();
        QThread::currentThread()->quit();
    });
    _thread.wait();
}

} // namespace korvel
