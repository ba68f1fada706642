#pragma once

#include "korvel_core_sql/async_task.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/read_schedule.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_database.h"

#include <QScopeGuard>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace korvel {

/**
 * The reads of a database that are not part of a write: a few threads of their own, each with its own
 * read-only connection on the file, beside the one writer (DatabaseWorker). In write-ahead-log mode a
 * read sees one consistent snapshot while the writer goes on committing, so a long read (a report over a
 * year, a catalogue a peer downloads) never holds a sale, and no write ever stops or restarts a read.
 *
 * Each thread opens its connection on its first read, after asking the writer to open the file and bring
 * its schema up to date (a read-only connection can do neither), with the same pragmas as the writer.
 * Each submitted read runs inside one read transaction: one snapshot, begun at its first statement, so a
 * read submitted after a commit sees it. While it runs, SqlDatabase::connection() on its thread gives the
 * thread's read-only connection: repositories read as they do on the writer, and whatever tries to write
 * fails (SQLITE_READONLY).
 *
 * Reads have kinds (ReadKind), and a ReadSchedule decides which runs next: interactive reads (what a person
 * at the screen waits for) before bulk ones, bulk reads on at most all but one of the threads, so the till's
 * ticket never waits behind a backup or a peer's download; and, once the writer's log is past its bound,
 * new reads wait briefly for the writer to start it afresh, so reads that never pause cannot make it grow
 * without end. A snapshot keeps the writer's checkpoints from passing it; once the read ends they do
 * again, and the log is cut back to its size limit (korvelSqlitePragmaStatements) when the writer restarts
 * it.
 *
 * stop() drops the queued reads (their futures cancelled) and interrupts the running ones: a program that
 * is asked to end waits for no read.
 */
class ReadPool
{
public:
    static constexpr int DefaultThreads = 3;

    /** @p waits: how long a read waits at most for the log to start afresh (ReadSchedule). */
    ReadPool(DatabaseWorker& writer, SqlDatabase& database, int threads = DefaultThreads,
             ReadSchedule::Waits waits = {});
    /** stop() */
    ~ReadPool();
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    /**
     * Runs fn on a read thread, inside one read transaction; the future holds its result or the exception
     * it threw. A read refused or dropped because the pool is stopping fails with the closing error
     * (closingDatabaseMessage()), never run; one interrupted by stop() fails with SQLITE_INTERRUPT.
     */
    template <typename Fn>
    auto submit(Fn fn, ReadKind kind = ReadKind::Interactive) -> QFuture<std::invoke_result_t<Fn&>>
    {
        return queue(kind, [this, fn = std::move(fn), count = _stop->count()]() mutable {
            return inSnapshot(fn, Snapshot::Transaction, count);
        });
    }

    /**
     * As submit(), without the surrounding transaction: for a statement that must run outside one and is
     * one snapshot by itself (VACUUM INTO, which copies the file for a backup): a bulk read.
     */
    template <typename Fn> auto submitStatement(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        return queue(ReadKind::Bulk, [this, fn = std::move(fn), count = _stop->count()]() mutable {
            return inSnapshot(fn, Snapshot::OwnStatement, count);
        });
    }

    /**
     * Runs fn on every read thread once, with the thread's own connection (opened now if it was not),
     * and waits until all of them ran it: for what must reach every read connection, such as the trace
     * of a test that counts statements. Each thread waits for the others to begin, so none runs it twice;
     * a stopped pool runs nothing.
     */
    void onEveryConnection(const std::function<void(SqlConnection&)>& fn);

    /**
     * Refuses new reads, drops the queued ones (their futures cancelled), interrupts the running ones (their
     * statements fail with SQLITE_INTERRUPT), and ends the threads once those reads have given up, closing
     * their connections. Returns in the time a read takes to notice, whatever it was reading.
     */
    void stop();
    /** Starts the threads again after stop(), with connections opened anew on their first reads. */
    void start();

    /** How many read threads serve the reads. */
    int threadCount() const { return _threadCount; }
    /** Whether reads now wait for the writer to start its log afresh (ReadSchedule). */
    bool logPastBound() const { return _schedule->logPastBound(); }

    /** The writer of the same database: its change notifications say when to read again. */
    DatabaseWorker& writer() { return _writer; }
    /** Where failures of reads without an error handler go: the writer's sink, one per application. */
    FailureSink& failures() { return _writer.failures(); }

private:
    /**
     * Tells the writer that a read begun at @p began let go of its snapshot: a copy of the log it may have
     * held back runs again (only the writer decides).
     */
    void snapshotReleased(std::chrono::steady_clock::time_point began);

    /**
     * Queues @p fn as a read of @p kind; its future holds what it answered or threw. A read that never runs
     * fails with the closing error rather than being cancelled: a caller that waits for it (a LAN request
     * thread) takes a cancelled future's missing result for an answer.
     */
    template <typename Fn> auto queue(ReadKind kind, Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using Result = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        ReadSchedule::Read read {kind,
                                 [promise, fn = std::move(fn)]() mutable {
                                     if (const std::exception_ptr failure = detail::runInto(*promise, fn))
                                         promise->setException(failure);
                                     promise->finish();
                                 },
                                 [promise] { failClosing(*promise); },
                                 WorkLane::current()};
        if (!_schedule->post(read))
            read.drop();
        return future;
    }
    /** Settles @p promise with the closing error. */
    template <typename Result> static void failClosing(QPromise<Result>& promise)
    {
        promise.setException(std::make_exception_ptr(StateError(closingDatabaseMessage())));
        promise.finish();
    }

    enum class Snapshot
    {
        Transaction,
        OwnStatement,
    };

    template <typename Fn> auto inSnapshot(Fn& fn, Snapshot snapshot, quint64 stopCount) -> std::invoke_result_t<Fn&>
    {
        // Last, once the snapshot is let go and before the answer is given: a caller that writes after the
        // answer finds the writer's retry queued ahead of its write.
        const auto released
            = qScopeGuard([this, began = std::chrono::steady_clock::now()] { snapshotReleased(began); });
        SqlConnection& connection = threadConnection();
        const Running running(*this, connection.handle());
        const ReadStop::Scope stoppable(_stop, stopCount);
        const SqlDatabase::ThreadConnection bound(_database, connection);
        if (snapshot == Snapshot::OwnStatement)
            return fn();
        return connection.transaction(fn);
    }

    /** While it lives, stop() interrupts the statements of @p handle, the connection of a running read. */
    class Running
    {
    public:
        Running(ReadPool& pool, sqlite3* handle);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        ReadPool& _pool;
        sqlite3* _handle;
    };

    /** A read thread's loop: runs the reads the schedule gives it until stop(). */
    void serve();
    void startThreads();
    /** This read thread's connection, opened on its first read. */
    SqlConnection& threadConnection();
    /** The file's path, once the writer opened and migrated it; throws what that opening threw. */
    QString openedPath();

    DatabaseWorker& _writer;
    SqlDatabase& _database;
    const int _threadCount;
    /** Shared with the writer's log listener, which may outlive the pool. */
    std::shared_ptr<ReadSchedule> _schedule;
    /** Moved on by stop(): every read begun before it stops at its next statement. */
    std::shared_ptr<ReadStop> _stop = std::make_shared<ReadStop>();
    std::mutex _runningMutex;
    /** The connections of the reads running now. */
    std::vector<sqlite3*> _running;
    std::vector<std::thread> _threads;
};

} // namespace korvel
