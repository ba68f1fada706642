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

    /** How many times a yielding read steps aside before it runs to its end regardless. */
    static constexpr int MaxYields = 5;

    /**
     * Queues a task on the worker thread. Once stop() was called the task is refused: it is destroyed
     * without running and post answers false. A yielding read running now steps aside for it.
     */
    bool post(std::function<void()> task);
    /** As post(), for a check that runs now and then: a yielding read does not step aside for it. */
    bool postInBackground(std::function<void()> task);

    /**
     * Runs fn on the worker; the future holds its result or the exception it threw. A task refused
     * because the worker is stopping leaves its future cancelled (see takeFailure()).
     */
    template <typename Fn> auto submit(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using Result = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            if (const std::exception_ptr failure = runInto(*promise, fn))
                promise->setException(failure);
            promise->finish();
        });
        return future;
    }

    /**
     * As submit(), for a long read (a report over months) that must never keep a sale waiting: while fn
     * runs, work submitted after it (a checkout, the till's reads) stops its statements (ReadStop), runs,
     * and fn runs again from the start behind it. After MaxYields such restarts fn runs to its end, so
     * work that never stops coming (a peer asking every second) cannot starve it. fn must only read: it
     * may run more than once.
     */
    template <typename Fn> auto submitYielding(Fn fn) -> QFuture<std::invoke_result_t<Fn&>>
    {
        using Result = std::invoke_result_t<Fn&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        postYielding(std::make_shared<YieldingAttempt>([promise, fn = std::move(fn)](bool mayYield) mutable {
            const std::exception_ptr failure = runInto(*promise, fn);
            if (failure && mayYield && ReadStop::Scope::stopped())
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
    /** One run of a yielding read; false when it stepped aside and is to run again. */
    using YieldingAttempt = std::function<bool(bool mayYield)>;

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

    bool queue(std::function<void()> task);
    void postYielding(std::shared_ptr<YieldingAttempt> attempt, int yields = 0);

    FailureSink _failures;
    /** Moved on by every task that a yielding read steps aside for. */
    const std::shared_ptr<ReadStop> _yield = std::make_shared<ReadStop>();
    QThread _thread;
    std::unique_ptr<QObject> _context;
    QMutex _postMutex;
    bool _accepting = true;
};

} // namespace korvel
