#pragma once

#include "database/tables/families_table.h"
#include "repositories/catalog_watches.h"
#include "repositories/negative_stock_item.h"
#include "repositories/product_with_stock.h"

namespace korvel {

/**
 * Live stock reads of families and of negative stock for the stock screens, like the catalogue reads
 * beside them: each runs at once and again after every committed write to the tables it reads, and
 * delivers to @p onResult on the UI thread until @p receiver is destroyed.
 */

/** The family's stock: its shared bag for a "shared" family, else the sum of its non-archived members. */
WatchQuery<double>* familyQuantityProvider(RepositoryRunner& runner, QObject* receiver, const Family& family,
                                           std::function<void(const double&)> onResult, ErrorSink onError = {});
/** Every family's stock by family id, in one read per change. */
WatchQuery<QHash<QString, double>>* familyQuantitiesProvider(RepositoryRunner& runner, QObject* receiver,
                                                             std::function<void(const QHash<QString, double>&)> onResult,
                                                             ErrorSink onError = {});
/** The family's non-archived members with their own stock, by name. */
WatchQuery<std::vector<ProductWithStock>>*
familyMembersWithStockProvider(RepositoryRunner& runner, QObject* receiver, const QString& familyId,
                               std::function<void(const std::vector<ProductWithStock>&)> onResult,
                               ErrorSink onError = {});
/** Every product stock and family bag below zero, by lower-cased name. */
WatchQuery<std::vector<NegativeStockItem>>*
negativeStockProvider(RepositoryRunner& runner, QObject* receiver,
                      std::function<void(const std::vector<NegativeStockItem>&)> onResult, ErrorSink onError = {});

} // namespace korvel
