#pragma once

#include "korvel_core_sql/korvel_error.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <optional>
#include <type_traits>

namespace korvel {

/** What a failed database task reports: its KorvelError, or any other exception's text. */
template <typename Fn> bool takeFailure(Fn&& rethrow, const std::function<void(const KorvelError&)>& onError)
{
    try {
        rethrow();
        return false;
    } catch (const KorvelError& error) {
        onError(error);
    } catch (const std::exception& error) {
        onError(KorvelError(QString::fromUtf8(error.what())));
    }
    return true;
}

/**
 * Hands the result of future to onValue, or its exception to onError, on receiver's thread.
 * Nothing is delivered once receiver is destroyed: the watcher is its child and goes with it.
 */
template <typename Result, typename OnValue>
void deliver(
    QFuture<Result> future, QObject* receiver, OnValue onValue,
    std::function<void(const KorvelError&)> onError = [](const KorvelError&) {})
{
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, onValue = std::move(onValue), onError = std::move(onError)]() mutable {
                         watcher->deleteLater();
                         QFuture<Result> done = watcher->future();
                         if constexpr (std::is_void_v<Result>) {
                             if (!takeFailure([&] { done.waitForFinished(); }, onError))
                                 onValue();
                         } else {
                             std::optional<Result> value;
                             if (!takeFailure([&] { value.emplace(done.result()); }, onError))
                                 onValue(std::move(*value));
                         }
                     });
    watcher->setFuture(future);
}

} // namespace korvel
