#include "korvel_core_sql/read_pool.h"

#include "korvel_core_sql/async_task.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include <QDir>
#include <latch>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sqlite3.h>

namespace korvel {

namespace {

/** A read thread's own connection; each thread serves one pool. */
thread_local std::unique_ptr<SqlConnection> readConnection;

/**
 * Empties this read thread's page cache and hands the freed memory back to the system. Done after each bulk read:
 * a year's report or an export fills the cache with pages no screen asks for next (and a sale in between empties
 * it anyway), and the three read connections kept a full cache each for the rest of the day.
 */
void releaseCache()
{
    if (readConnection)
        sqlite3_db_release_memory(readConnection->handle());
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ReadPool::ReadPool(DatabaseWorker& writer, SqlDatabase& database, int threads, ReadSchedule::Waits waits)
    : _writer(writer)
    , _database(database)
    , _threadCount(threads)
    , _schedule(std::make_shared<ReadSchedule>(threads, waits))
{
    startThreads();
}

ReadPool::~ReadPool()
{
    stop();
}

void ReadPool::startThreads()
{
    for (int i = 0; i < _threadCount; ++i)
        _threads.emplace_back([this] { serve(); });
}

void ReadPool::onEveryConnection(const std::function<void(SqlConnection&)>& fn)
{
    std::latch begun(_threadCount);
    std::latch done(_threadCount);
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::vector<ReadSchedule::Read> tasks;
    for (int i = 0; i < _threadCount; ++i) {
        tasks.push_back({ReadKind::Interactive, [&] {
                             begun.arrive_and_wait();
                             try {
                                 fn(threadConnection());
                             } catch (...) {
                                 const std::lock_guard failed(failureMutex);
                                 failure = std::current_exception();
                             }
                             done.count_down();
                         }});
    }
    if (!_schedule->postAll(tasks))
        return;
    done.wait();
    if (failure)
        std::rethrow_exception(failure);
}

void ReadPool::stop()
{
    // Settled here, outside the schedule's lock.
    for (ReadSchedule::Read& dropped : _schedule->stop()) {
        if (dropped.drop)
            dropped.drop();
    }
    _stop->stop();
    {
        const std::lock_guard lock(_runningMutex);
        for (sqlite3* handle : _running)
            sqlite3_interrupt(handle);
    }
    for (std::thread& thread : _threads) {
        if (thread.joinable())
            thread.join();
    }
    _threads.clear();
}

void ReadPool::start()
{
    if (!_threads.empty())
        return;
    _schedule->resume();
    startThreads();
}

ReadPool::Running::Running(ReadPool& pool, sqlite3* handle)
    : _pool(pool)
    , _handle(handle)
{
    const std::lock_guard lock(_pool._runningMutex);
    _pool._running.push_back(_handle);
}

ReadPool::Running::~Running()
{
    const std::lock_guard lock(_pool._runningMutex);
    std::erase(_pool._running, _handle);
}

void ReadPool::serve()
{
    while (std::optional<ReadSchedule::Read> read = _schedule->next()) {
        read->task();
        if (read->kind == ReadKind::Bulk)
            releaseCache();
        _schedule->ended(read->kind);
    }
    // Closed on the thread that used it.
    readConnection.reset();
}

void ReadPool::snapshotReleased(std::chrono::steady_clock::time_point began)
{
    bool noReadLeft = false;
    {
        const std::lock_guard lock(_runningMutex);
        noReadLeft = _running.empty();
    }
    // A task refused because the writer is stopping is nothing lost: there is nothing left to copy back.
    (void)_writer.submit([database = &_database, began, noReadLeft] {
        if (database->isOpen())
            database->connection().readEnded(began, noReadLeft);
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
    QFuture<QString> path = _writer.submit([database = &_database, schedule = _schedule] {
        SqlConnection& writer = database->connection();
        // From now on the schedule knows how long the log is; set again by each thread, to the same effect.
        writer.setLogListener(
            [schedule](int pages, int checkpointPages) { schedule->logWritten(pages, checkpointPages); });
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
