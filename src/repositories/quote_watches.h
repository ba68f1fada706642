#pragma once

#include "database/tables/quote_items_table.h"
#include "database/tables/quotes_table.h"
#include "repositories/catalog_watches.h"

#include <QObject>
#include <functional>
#include <vector>

namespace korvel {

/**
 * Live reads of quotes for screens, in the manner of catalog_watches.h: each runs at once and again after
 * every committed write to the table it reads, until @p receiver is destroyed.
 */

/** The 100 newest quotes, newest first. */
WatchQuery<std::vector<Quote>>* quotesProvider(RepositoryRunner& runner, QObject* receiver,
                                               std::function<void(const std::vector<Quote>&)> onResult,
                                               ErrorSink onError = {});
/** The quote's lines in stored order. */
WatchQuery<std::vector<QuoteItem>>* quoteItemsProvider(RepositoryRunner& runner, QObject* receiver,
                                                       const QString& quoteId,
                                                       std::function<void(const std::vector<QuoteItem>&)> onResult,
                                                       ErrorSink onError = {});

} // namespace korvel
