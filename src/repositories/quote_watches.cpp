/*
 * Binds the two quote reads of QuoteRepository to the runner's watch: each pairs the tables that
 * trigger a new run with the query to run and hands both callbacks on.
 */
#include "repositories/quote_watches.h"

#include "repositories/quote_repository.h"

namespace korvel {

WatchQuery<std::vector<Quote>>* quotesProvider(RepositoryRunner& runner, QObject* receiver,
                                               std::function<void(const std::vector<Quote>&)> onResult,
                                               ErrorSink onError)
{
    return runner.watch<std::vector<Quote>>(
        QuoteRepository::quotesTables(), receiver, [](Repositories& r) { return r.quotes().watchAll(); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<QuoteItem>>* quoteItemsProvider(RepositoryRunner& runner, QObject* receiver,
                                                       const QString& quoteId,
                                                       std::function<void(const std::vector<QuoteItem>&)> onResult,
                                                       ErrorSink onError)
{
    // The id is captured by value because the query runs again after this function has returned,
    // when a reference to the caller's string could dangle.
    return runner.watch<std::vector<QuoteItem>>(
        QuoteRepository::itemsTables(), receiver, [quoteId](Repositories& r) { return r.quotes().watchItems(quoteId); },
        std::move(onResult), std::move(onError));
}

} // namespace korvel
