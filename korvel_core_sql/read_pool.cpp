#include "korvel_core_sql/read_pool.h"

#include "korvel_core_sql/async_task.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include <QDir>
#include <latch>
#include <sqlite3.h>

namespace korvel {

namespace {

/** A read thread's own connection; each thread serves one pool. */
thread_local std::unique_ptr<SqlConnection> readConnection;

} // namespace

ReadPool::ReadPool(DatabaseWorker& writer, SqlDatabase& database, int threads)
    : _writer(writer)
    , _database(database)
{
    for (int i = 0; i < threads; ++i)
        _threads.emplace_back([this] { serve(); });
}

ReadPool::~ReadPool()
{
    stop();
}

bool ReadPool::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(_mutex);
        if (!_accepting)
            return false;
        _queue.push_back(std::move(task));
    }
    _queued.notify_one();
    return true;
}

void ReadPool::onEveryConnection(const std::function<void(SqlConnection&)>& fn)
{
    std::latch begun(std::ptrdiff_t(_threads.size()));
    std::latch done(std::ptrdiff_t(_threads.size()));
    std::mutex failureMutex;
    std::exception_ptr failure;
    {
        const std::lock_guard lock(_mutex);
        if (!_accepting)
            return;
        for (size_t i = 0; i < _threads.size(); ++i) {
            _queue.push_back([&] {
                begun.arrive_and_wait();
                try {
                    fn(threadConnection());
                } catch (...) {
                    const std::lock_guard failed(failureMutex);
                    failure = std::current_exception();
                }
                done.count_down();
            });
        }
    }
    _queued.notify_all();
    done.wait();
    if (failure)
        std::rethrow_exception(failure);
}

void ReadPool::stop()
{
    {
        const std::lock_guard lock(_mutex);
        _accepting = false;
    }
    _queued.notify_all();
    for (std::thread& thread : _threads) {
        if (thread.joinable())
            thread.join();
    }
}

void ReadPool::serve()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _queued.wait(lock, [this] { return !_queue.empty() || !_accepting; });
            if (_queue.empty())
                break;
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        task();
    }
    // Closed on the thread that used it.
    readConnection.reset();
}

void ReadPool::snapshotReleased(std::chrono::steady_clock::time_point began)
{
    // A task refused because the writer is stopping is nothing lost: there is nothing left to copy back.
    (void)_writer.submit([database = &_database, began] {
        if (database->isOpen())
            database->connection().readEnded(began);
    });
}

SqlConnection& ReadPool::threadConnection()
{
    if (!readConnection) {
        std::unique_ptr<SqlConnection> connection = SqlConnection::open(openedPath(), korvelSqliteReadOnlyFlags);
        configureKorvelReadPragmas(*connection);
        readConnection = std::move(connection);
    }
    return *readConnection;
}

namespace {

/** Whether the file @p writer holds open is no longer the one its path names (replaced or moved). */
bool fileLostItsName(SqlConnection& writer)
{
    int moved = 0;
    return sqlite3_file_control(writer.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

} // namespace

QString ReadPool::openedPath()
{
    // Once the file was replaced or moved its path names another file: a reader opened there would show
    // another shop's rows as this one's.
    QFuture<QString> path = _writer.submit([database = &_database] {
        SqlConnection& writer = database->connection();
        if (fileLostItsName(writer))
            throw StateError(QStringLiteral("No se pueden leer los datos: el archivo %1 fue reemplazado o movido "
                                            "mientras Korvel POS estaba abierto.")
                                 .arg(QDir::toNativeSeparators(writer.path())));
        return writer.path();
    });
    path.waitForFinished(); // rethrows what the opening threw
    if (path.isCanceled())
        throw StateError(closingDatabaseMessage());
    return path.result();
}

} // namespace korvel
