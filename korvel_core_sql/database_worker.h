#pragma once

#include "korvel_core_sql/failure_sink.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/table_changes.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace korvel {

/**
 * The one background thread on which every statement of the process runs. Work is submitted from
 * the UI thread and runs in the order it arrives; its result (or exception) comes back as a QFuture.
 * Change notifications from the worker are re-emitted on the thread that owns this object.
 *
 * Submitted functions run later, on another thread: they capture values, never widgets.
 */
class DatabaseWorker : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorker(QObject* parent = nullptr);
    /** Runs what is already queued, then stops the thread. */
    ~DatabaseWorker() override;

    /** How many times a yielding read steps aside for Priority::Normal work before it no longer does. */
    static constexpr int MaxYields = 5;

    /** Whether a yielding read (submitYielding) steps aside for a task. */
    enum class Priority
    {
        /** A check that runs now and then: no read steps aside for it. */
        Background,
        /** A read steps aside for it until it stepped aside MaxYields times for such work. */
        Normal,
        /** A sale and the till's work around it: a read always steps aside for it, however often. */
        Sale,
    };

    /**
     * Queues a task on the worker thread. Once stop() was called the task is refused: it is destroyed
     * without running and post answers false. The yielding reads asked for before it step aside for it
     * as @p priority says.
     */
    bool post(std::function<void()> task, Priority priority = Priority::Normal);

    /**
     * Runs fn on the worker; the future holds its result or the exception it threw. A task refused
     * because the worker is stopping leaves its future cancelled (see takeFailure()).
     */
    template <typename Fn> auto submit(Fn fn, Priority priority = Priority::Normal) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using Result = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            if (const std::exception_ptr failure = runInto(*promise, fn))
                promise->setException(failure);
            promise->finish();
        }, priority);
        return future;
    }

    /**
     * As submit(), for a long read (a report over months) that must never keep a sale waiting: work
     * posted after it was asked for (a checkout, the till's reads), whether fn runs already or still
     * waits its turn, stops its statements (ReadStop); that work runs, and fn runs again from the start
     * behind it. It steps aside for Priority::Normal work MaxYields times at most, so work that never
     * stops coming (a peer asking every second) cannot starve it; for Priority::Sale work it always
     * does, and ends once sales pause. fn must only read: it may run more than once.
     */
    template <typename Fn> auto submitYielding(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using Result = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        postYielding(std::make_shared<YieldingRead>([promise, fn = std::move(fn)]() mutable {
            const std::exception_ptr failure = runInto(*promise, fn);
            if (failure && ReadStop::Scope::stopped())
                return false;
            if (failure)
                promise->setException(failure);
            promise->finish();
            return true;
        }));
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
    /** A yielding read asked for and not done yet, and what stops it. */
    struct YieldingRead
    {
        explicit YieldingRead(std::function<bool()> run)
            : attempt(std::move(run))
        { }
        /** One run of the read; false when it stepped aside and is to run again. */
        std::function<bool()> attempt;
        const std::shared_ptr<ReadStop> stop = std::make_shared<ReadStop>();
        // Guarded by _postMutex:
        /** How often it stepped aside for Priority::Normal work. */
        int normalYields = 0;
        /** Priority::Normal work stopped it since it was last queued. */
        bool stoppedByNormal = false;
    };

    /** Runs fn and adds its result to @p promise; gives what it threw instead, if anything. */
    template <typename Result, typename Fn> static std::exception_ptr runInto(QPromise<Result>& promise, Fn& fn)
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

    /** Queues the next run of @p read; from now on, work posted after it stops it. */
    void postYielding(std::shared_ptr<YieldingRead> read);
    /** After a run of @p read on the worker: done, or queued again behind what it stepped aside for. */
    void afterAttempt(const std::shared_ptr<YieldingRead>& read, bool done);
    /** Stops the yielding reads that step aside for work of @p priority. Holds _postMutex. */
    void stopReadsFor(Priority priority);

    FailureSink _failures;
    QThread _thread;
    std::unique_ptr<QObject> _context;
    QMutex _postMutex;
    bool _accepting = true;
    /** The yielding reads queued or running, in the order they were asked for. */
    std::vector<std::shared_ptr<YieldingRead>> _yieldingReads;
};

} // namespace korvel
