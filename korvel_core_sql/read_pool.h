#pragma once

#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_database.h"

#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
 * fails (SQLITE_READONLY). Reads wait in one queue and run on whichever thread is free, so one long read
 * does not hold the short ones behind it while another thread is idle.
 *
 * A snapshot keeps the writer's checkpoints from passing it; once the read ends they do again, and the
 * log is cut back to its size limit (korvelSqlitePragmaStatements) when the writer restarts it.
 */
class ReadPool
{
public:
    static constexpr int DefaultThreads = 3;

    ReadPool(DatabaseWorker& writer, SqlDatabase& database, int threads = DefaultThreads);
    /** stop() */
    ~ReadPool();
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    /**
     * Runs fn on a read thread, inside one read transaction; the future holds its result or the exception
     * it threw. A read refused because the pool is stopping leaves its future cancelled.
     */
    template <typename Fn> auto submit(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        auto [task, future] = detail::promisedTask(
            [this, fn = std::move(fn)]() mutable { return inSnapshot(fn, Snapshot::Transaction); });
        post(std::move(task));
        return future;
    }

    /**
     * As submit(), without the surrounding transaction: for a statement that must run outside one and is
     * one snapshot by itself (VACUUM INTO, which copies the file for a backup).
     */
    template <typename Fn> auto submitStatement(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        auto [task, future] = detail::promisedTask(
            [this, fn = std::move(fn)]() mutable { return inSnapshot(fn, Snapshot::OwnStatement); });
        post(std::move(task));
        return future;
    }

    /**
     * Runs fn on every read thread once, with the thread's own connection (opened now if it was not),
     * and waits until all of them ran it: for what must reach every read connection, such as the trace
     * of a test that counts statements. Each thread waits for the others to begin, so none runs it twice;
     * a stopped pool runs nothing.
     */
    void onEveryConnection(const std::function<void(SqlConnection&)>& fn);

    /** Refuses new reads, lets the queued ones run, closes the connections and ends the threads. */
    void stop();

    /** How many read threads serve the reads. */
    int threadCount() const { return int(_threads.size()); }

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

    enum class Snapshot
    {
        Transaction,
        OwnStatement,
    };

    template <typename Fn> auto inSnapshot(Fn& fn, Snapshot snapshot) -> std::invoke_result_t<Fn&>
    {
        // Last, once the snapshot is let go and before the answer is given: a caller that writes after the
        // answer finds the writer's retry queued ahead of its write.
        const auto released
            = qScopeGuard([this, began = std::chrono::steady_clock::now()] { snapshotReleased(began); });
        SqlConnection& connection = threadConnection();
        const SqlDatabase::ThreadConnection bound(_database, connection);
        if (snapshot == Snapshot::OwnStatement)
            return fn();
        return connection.transaction(fn);
    }

    bool post(std::function<void()> task);
    /** A read thread's loop: runs queued reads until stop() and the queue is empty. */
    void serve();
    /** This read thread's connection, opened on its first read. */
    SqlConnection& threadConnection();
    /** The file's path, once the writer opened and migrated it; throws what that opening threw. */
    QString openedPath();

    DatabaseWorker& _writer;
    SqlDatabase& _database;
    std::mutex _mutex;
    std::condition_variable _queued;
    std::deque<std::function<void()>> _queue;
    bool _accepting = true;
    std::vector<std::thread> _threads;
};

} // namespace korvel
