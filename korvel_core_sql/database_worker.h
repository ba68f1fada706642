#pragma once

#include "korvel_core_sql/failure_sink.h"
#include "korvel_core_sql/table_changes.h"
#include "korvel_core_sql/work_lane.h"
#include "korvel_core_sql/writer_share.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvel {

namespace detail {

/** Runs fn and adds its result to @p promise; gives what it threw instead, if anything. */
template <typename Result, typename Fn> std::exception_ptr runInto(QPromise<Result>& promise, Fn& fn)
{
    try {
        if constexpr (std::is_void_v<Result>)
            fn();
        else
            promise.addResult(fn());
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

/** A task for a queue that runs fn and settles the future submit() gave for it. */
template <typename Fn> auto promisedTask(Fn fn)
{
    using Result = std::invoke_result_t<Fn&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    return std::pair {std::function<void()>([promise, fn = std::move(fn)]() mutable {
                          if (const std::exception_ptr failure = runInto(*promise, fn))
                              promise->setException(failure);
                          promise->finish();
                      }),
                      std::move(future)};
}

} // namespace detail

/**
 * The writer: the one background thread on which every write of the process runs, one after another,
 * on the one read-write connection. Reads that are not part of a write run on a ReadPool instead, so a
 * long read never holds a write here. Work is submitted from the UI thread (or a LAN handler thread) and
 * runs in the order it arrives, except that work of a pressing lane (see WorkLane) waits behind the
 * rest and, while others write, takes only its share of the writer's time (see WriterShare); its result
 * (or exception) comes back as a QFuture. Change notifications
 * from the writer are re-emitted on the thread that owns this object, after the commit.
 *
 * Submitted functions run later, on another thread: they capture values, never widgets.
 */
class DatabaseWorker : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorker(QObject* parent = nullptr);
    /** A writer that gives pressing lanes the share @p share sets. */
    explicit DatabaseWorker(WriterShare share, QObject* parent = nullptr);
    /** Runs what is already queued, then stops the thread. */
    ~DatabaseWorker() override;

    /**
     * Queues a task on the worker thread, in the lane of the posting thread (WorkLane::current()). Once
     * stop() was called the task is refused: it is destroyed without running and post answers false.
     */
    bool post(std::function<void()> task);
    /** As post(task), in @p lane. */
    bool post(std::function<void()> task, std::shared_ptr<const WorkLane> lane);

    /**
     * Runs fn on the worker, in @p lane; the future holds its result or the exception it threw. A task
     * refused because the worker is stopping leaves its future cancelled (see takeFailure()).
     */
    template <typename Fn>
    auto submit(Fn fn, std::shared_ptr<const WorkLane> lane = WorkLane::current())
        -> QFuture<std::invoke_result_t<Fn&>>
    {
        auto [task, future] = detail::promisedTask(std::move(fn));
        post(std::move(task), std::move(lane));
        return future;
    }

    /** Thread-safe: emits tablesChanged on this object's thread. */
    void publish(const TableChanges& changes);

    /**
     * Refuses new tasks, runs what is already queued and then lastTask (if given) on the worker, and
     * stops the thread. Called from any other thread it waits for the thread to end; called by a task
     * on the worker itself it returns at once and the thread ends after that task.
     */
    void stop(std::function<void()> lastTask = {});

    /** Where failures of tasks without an error handler go (one per application). */
    FailureSink& failures() { return _failures; }

Q_SIGNALS:
    void tablesChanged(const korvel::TableChanges& changes);

private:
    struct Queued
    {
        std::function<void()> task;
        std::shared_ptr<const WorkLane> lane;
    };

    /**
     * On the worker: runs the first queued task whose lane is not pressing or, when all are, the first
     * once the pressing lanes' share allows it.
     */
    void runNext();
    /** The task to run next, waited for under @p lock while only pressing work waits and its share is spent. */
    std::deque<Queued>::iterator nextToRun(QMutexLocker<QMutex>& lock);

    FailureSink _failures;
    QThread _thread;
    std::unique_ptr<QObject> _context;
    QMutex _postMutex;
    bool _accepting = true;
    /** Guarded by _postMutex; each entry has one runNext() queued on the thread. */
    std::deque<Queued> _queued;
    /** Guarded by _postMutex: woken when work is posted or the worker stops. */
    QWaitCondition _posted;
    /** Guarded by _postMutex. */
    WriterShare _share;
};

} // namespace korvel
