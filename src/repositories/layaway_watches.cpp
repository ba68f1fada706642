/*
 * Binds each layaway read to the set of tables it depends on and hands both to the runner, which
 * repeats the read when those tables change. The table sets come from LayawayRepository, beside
 * the queries, and must name every table a query reads.
 */
#include "repositories/layaway_watches.h"

namespace korvel {

WatchQuery<std::vector<LayawayWithClient>>*
layawaysProvider(RepositoryRunner& runner, QObject* receiver,
                 std::function<void(const std::vector<LayawayWithClient>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<LayawayWithClient>>(
        LayawayRepository::allTables(), receiver, [](Repositories& r) { return r.layaways().watchAll(); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<Receivable>>*
openLayawayReceivablesProvider(RepositoryRunner& runner, QObject* receiver,
                               std::function<void(const std::vector<Receivable>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<Receivable>>(
        LayawayRepository::openReceivableTables(), receiver,
        [](Repositories& r) { return r.layaways().watchOpenReceivables(); }, std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<LayawayItem>>*
layawayItemsProvider(RepositoryRunner& runner, QObject* receiver, const QString& layawayId,
                     std::function<void(const std::vector<LayawayItem>&)> onResult, ErrorSink onError)
{
    // The id is captured by value because the read runs again long after this call, when the
    // caller's string may be gone.
    return runner.watch<std::vector<LayawayItem>>(
        LayawayRepository::itemTables(), receiver,
        [layawayId](Repositories& r) { return r.layaways().watchItems(layawayId); }, std::move(onResult),
        std::move(onError));
}

} // namespace korvel
