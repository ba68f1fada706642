#pragma once

#include "korvel_core_sql/failure_sink.h"
#include "korvel_core_sql/table_changes.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QThread>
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

    /**
     * Queues a task on the worker thread. Once stop() was called the task is refused: it is destroyed
     * without running and post answers false.
     */
    bool post(std::function<void()> task);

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
            try {
                if constexpr (std::is_void_v<Result>)
                    fn();
                else
                    promise->addResult(fn());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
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
    FailureSink _failures;
    QThread _thread;
    std::unique_ptr<QObject> _context;
    QMutex _postMutex;
    bool _accepting = true;
};

} // namespace korvel
