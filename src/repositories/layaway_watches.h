#pragma once

#include "repositories/catalog_watches.h"
#include "repositories/layaway_repository.h"
#include "repositories/repository_runner.h"

#include <QObject>
#include <functional>
#include <vector>

namespace korvel {

/**
 * Live reads of layaways for screens, in the manner of customer_watches.h: each runs at once and again
 * after every committed write to the tables it reads, handing the result to @p onResult on the UI thread
 * until @p receiver is destroyed. Without @p onError, failures go to the application's failure sink.
 */

/** Every layaway with its client, newest first. */
WatchQuery<std::vector<LayawayWithClient>>*
layawaysProvider(RepositoryRunner& runner, QObject* receiver,
                 std::function<void(const std::vector<LayawayWithClient>&)> onResult, ErrorSink onError = {});

/** The receivables of the layaways still open (see LayawayRepository::watchOpenReceivables). */
WatchQuery<std::vector<Receivable>>*
openLayawayReceivablesProvider(RepositoryRunner& runner, QObject* receiver,
                               std::function<void(const std::vector<Receivable>&)> onResult, ErrorSink onError = {});

/** The items of one layaway, in the order they were written. */
WatchQuery<std::vector<LayawayItem>>*
layawayItemsProvider(RepositoryRunner& runner, QObject* receiver, const QString& layawayId,
                     std::function<void(const std::vector<LayawayItem>&)> onResult, ErrorSink onError = {});

} // namespace korvel
