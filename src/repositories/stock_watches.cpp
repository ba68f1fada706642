/*
 * Each function starts one live read by handing the runner the tables that trigger a new run, the
 * object whose lifetime bounds delivery, the query and the two callbacks. The table list and the
 * query both come from InventoryRepository and have to change together: a table that the query
 * reads but the list omits would leave old figures on the screen.
 */
#include "repositories/stock_watches.h"

#include "repositories/inventory_repository.h"

namespace korvel {

WatchQuery<double>* familyQuantityProvider(RepositoryRunner& runner, QObject* receiver, const Family& family,
                                           std::function<void(const double&)> onResult, ErrorSink onError)
{
    // The family is captured by value because the query runs again after later writes, when the
    // caller's reference may be gone.
    return runner.watch<double>(
        InventoryRepository::familyQuantityTables(), receiver,
        [family](Repositories& r) { return r.inventory().watchFamilyQuantity(family); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<QHash<QString, double>>* familyQuantitiesProvider(RepositoryRunner& runner, QObject* receiver,
                                                             std::function<void(const QHash<QString, double>&)> onResult,
                                                             ErrorSink onError)
{
    return runner.watch<QHash<QString, double>>(
        InventoryRepository::familyQuantitiesTables(), receiver,
        [](Repositories& r) { return r.inventory().watchFamilyQuantities(); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<ProductWithStock>>*
familyMembersWithStockProvider(RepositoryRunner& runner, QObject* receiver, const QString& familyId,
                               std::function<void(const std::vector<ProductWithStock>&)> onResult, ErrorSink onError)
{
    // As above, the id is copied into the query, which outlives this call.
    return runner.watch<std::vector<ProductWithStock>>(
        InventoryRepository::familyMembersTables(), receiver,
        [familyId](Repositories& r) { return r.inventory().watchFamilyMembers(familyId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<NegativeStockItem>>*
negativeStockProvider(RepositoryRunner& runner, QObject* receiver,
                      std::function<void(const std::vector<NegativeStockItem>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<NegativeStockItem>>(
        InventoryRepository::negativeStockTables(), receiver,
        [](Repositories& r) { return r.inventory().watchNegativeStock(); }, std::move(onResult), std::move(onError));
}

} // namespace korvel
