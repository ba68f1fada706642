#pragma once

#include "korvel_core_sql/table_changes.h"

#include <QFuture>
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
 */
class DatabaseWorker : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorker(QObject* parent = nullptr);
    /** Runs what is already queued, then stops the thread. */
    ~DatabaseWorker() override;

    /** Queues a task on the worker thread. */
    void post(std::function<void()> task);

    /** Runs fn on the worker; the future holds its result or the exception it threw. */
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

    /** Runs lastTask on the worker (if given), then stops the thread and waits for it. */
    void stop(std::function<void()> lastTask = {});

Q_SIGNALS:
    void tablesChanged(const korvel::TableChanges& changes);

private:
    QThread _thread;
    std::unique_ptr<QObject> _context;
};

} // namespace korvel
