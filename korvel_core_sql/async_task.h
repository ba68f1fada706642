#pragma once

#include "korvel_core_sql/failure_sink.h"
#include "korvel_errors/korvel_error.h"

#include <QDebug>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvel {

/** What a task reports when it never ran because the database was closing. */
inline QString closingDatabaseMessage()
{
    return QStringLiteral("No se pudo completar la operación: la base de datos se está cerrando.");
}

/**
 * Hands the failure held by a finished future to report and answers true: its exception (a KorvelError
 * as thrown, so its type is kept; any other exception as its text), or the closing error when the task
 * was cancelled without running. Answers false on success.
 */
template <typename Result, typename Report> bool takeFailure(QFuture<Result>& future, Report&& report)
{
    try {
        future.waitForFinished();
    } catch (const KorvelError& error) {
        report(error);
        return true;
    } catch (const std::exception& error) {
        report(KorvelError(QString::fromUtf8(error.what())));
        return true;
    } catch (...) {
        report(KorvelError(QStringLiteral("No se pudo completar la operación.")));
        return true;
    }
    if (!future.isCanceled())
        return false;
    report(StateError(closingDatabaseMessage()));
    return true;
}

namespace detail {

/** Where the answer of one task goes; shared by the task, its delivery and the watcher. */
struct DeliveryState
{
    QPointer<FailureSink> sink;
    /** Set by LatestOnly: false once a newer task of the same series was submitted. */
    std::function<bool()> stillWanted;
    bool hasErrorHandler = false;
    QPointer<QObject> errorReceiver;
    std::function<void(const KorvelError&)> onError;

    void fail(const KorvelError& error) const
    {
        if (hasErrorHandler && errorReceiver) {
            const auto handler = onError; // the handler may destroy what owns this state
            handler(error);
        } else if (sink) {
            sink->report(error);
        } else {
            qDebug().noquote() << FailureSink::debugLine(error.message());
        }
    }
};

} // namespace detail

/** Adds an error handler to a delivery (see AsyncTask::then). */
class AsyncDelivery
{
public:
    explicit AsyncDelivery(std::shared_ptr<detail::DeliveryState> state)
        : _state(std::move(state))
    { }

    /**
     * Hands a failure to onError(const KorvelError&) on receiver's thread instead of the default sink.
     * Should receiver be gone by then, the failure goes to the default sink.
     */
    template <typename OnError> void orElse(QObject* receiver, OnError onError)
    {
        _state->hasErrorHandler = true;
        _state->errorReceiver = receiver;
        _state->onError = std::move(onError);
    }

private:
    std::shared_ptr<detail::DeliveryState> _state;
};

class LatestOnly;

/**
 * The pending answer of a task submitted to the database worker. Hand it on in one expression:
 *
 *     services.db()
 *         .run([text](Repositories& r) { return r.products().search(text); })
 *         .then(this, [this](const std::vector<Product>& found) { showRows(found); })
 *         .orElse(this, [this](const KorvelError& error) { showError(error.message()); });
 *
 * The value reaches onValue on receiver's thread (a void task calls onValue()); nothing is delivered once
 * receiver is destroyed. A failure (the task threw, or it never ran because the database was closing)
 * goes to the orElse() handler or, without one, to the application's FailureSink. A task dropped without
 * then() still reports its failure to the sink.
 *
 * The function given to the worker runs on another thread after the caller has moved on: it captures
 * values (ids, texts, copies of rows), never widgets or other objects of the UI thread. The callbacks
 * run on the UI thread and may touch the receiver.
 */
template <typename Result> class [[nodiscard]] AsyncTask
{
public:
    AsyncTask(QFuture<Result> future, FailureSink* sink)
        : _future(std::move(future))
        , _state(std::make_shared<detail::DeliveryState>())
    {
        _state->sink = sink;
    }
    AsyncTask(AsyncTask&& other) noexcept
        : _future(std::move(other._future))
        , _state(std::exchange(other._state, nullptr))
    { }
    AsyncTask& operator=(AsyncTask&&) = delete;
    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    ~AsyncTask()
    {
        if (_state)
            watch(std::move(_future), std::move(_state), nullptr, nullptr);
    }

    /** Delivers the value to onValue on receiver's thread; see the class comment. */
    template <typename OnValue> AsyncDelivery then(QObject* receiver, OnValue onValue) &&
    {
        std::shared_ptr<detail::DeliveryState> state = std::exchange(_state, nullptr);
        watch(std::move(_future), state, receiver, std::move(onValue));
        return AsyncDelivery(std::move(state));
    }

    /** The future itself, for a caller that waits for it (a LAN request thread); failures are its own. */
    QFuture<Result> future() &&
    {
        _state.reset();
        return std::move(_future);
    }

private:
    friend class LatestOnly;

    template <typename OnValue>
    static void watch(QFuture<Result> future, std::shared_ptr<detail::DeliveryState> state, QObject* receiver,
                      OnValue onValue)
    {
        // The watcher is not the receiver's child: the receiver may delete itself, or whatever owns it,
        // from inside onValue without pulling the watcher away under the running delivery.
        auto* watcher = new QFutureWatcher<Result>(state->sink.data());
        const QPointer<QObject> target(receiver);
        const bool hasReceiver = receiver != nullptr;
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, state, target, hasReceiver, onValue = std::move(onValue)]() mutable {
                             watcher->deleteLater();
                             if (hasReceiver && !target)
                                 return;
                             if (state->stillWanted && !state->stillWanted())
                                 return;
                             QFuture<Result> done = watcher->future();
                             if (takeFailure(done, [&](const KorvelError& error) { state->fail(error); }))
                                 return;
                             if constexpr (std::is_null_pointer_v<OnValue>)
                                 return;
                             else if constexpr (std::is_void_v<Result>)
                                 onValue();
                             else
                                 onValue(done.result());
                         });
        watcher->setFuture(std::move(future));
    }

    QFuture<Result> _future;
    std::shared_ptr<detail::DeliveryState> _state;
};

/**
 * Latest wins, for search-as-you-type: of the tasks passed through one LatestOnly, only the newest one's
 * answer (value or failure) is delivered; the answers of older ones are dropped when they arrive.
 *
 *     _searches.track(services.db().run([text](Repositories& r) { return r.products().search(text); }))
 *         .then(this, [this](const std::vector<Product>& found) { showRows(found); });
 */
class LatestOnly
{
public:
    template <typename Result> AsyncTask<Result> track(AsyncTask<Result> task)
    {
        const quint64 ticket = ++*_newest;
        task._state->stillWanted = [newest = std::weak_ptr<quint64>(_newest), ticket] {
            const std::shared_ptr<quint64> current = newest.lock();
            return current && *current == ticket;
        };
        return task;
    }

    /** Drops the answers of every task tracked so far (for instance when the search field is cleared). */
    void forgetPending() { ++*_newest; }

private:
    std::shared_ptr<quint64> _newest = std::make_shared<quint64>(0);
};

} // namespace korvel
