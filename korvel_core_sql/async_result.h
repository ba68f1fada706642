#pragma once

#include "korvel_core_sql/async_task.h"

namespace korvel {

/**
 * Hands the result of future to onValue, or its failure to onError, on receiver's thread, with the
 * guarantees of AsyncTask::then (a cancelled task is a failure; nothing once receiver is gone). Without
 * onError a failure is written as a "No se pudo" debug line. New code uses RepositoryRunner::run(...)
 * .then(...), whose failures also reach the application's sink.
 */
template <typename Result, typename OnValue>
void deliver(QFuture<Result> future, QObject* receiver, OnValue onValue,
             std::function<void(const KorvelError&)> onError = {})
{
    AsyncDelivery delivery = AsyncTask<Result>(std::move(future), nullptr).then(receiver, std::move(onValue));
    if (onError)
        delivery.orElse(receiver, std::move(onError));
}

/** deliver() for a task from RepositoryRunner::run: without onError, failures reach its sink. */
template <typename Result, typename OnValue>
void deliver(AsyncTask<Result> task, QObject* receiver, OnValue onValue,
             std::function<void(const KorvelError&)> onError = {})
{
    AsyncDelivery delivery = std::move(task).then(receiver, std::move(onValue));
    if (onError)
        delivery.orElse(receiver, std::move(onError));
}

} // namespace korvel
