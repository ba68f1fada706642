#pragma once

#include "database/tables/products_table.h"
#include "database/tables/shift_transitions_table.h"
#include "database/tables/watched_product_counts_table.h"
#include "repositories/repository_context.h"

#include <QHash>
#include <QSet>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

class InventoryRepository;

/** A watched product with the quantity of its own stock row (0 without one, e.g. shared family stock). */
struct WatchedProductWithStock
{
    Product product;
    double quantity = 0;
};

/** Counted quantities by product id, in the order they were taken. */
using WatchedCounts = std::vector<std::pair<QString, double>>;

/** The products marked to be counted at every change of shift. */
class WatchedProductsRepository
{
public:
    WatchedProductsRepository(const RepositoryContext& context, InventoryRepository& inventory);

    /** The watched products that are not archived, by name. */
    std::vector<Product> watched();
    /** The tables watched() reads. */
    static QSet<QString> watchedTables();

    /**
     * Sets or clears the watched mark of @p product (nothing else of the row changes) and records its
     * "watched" audit row with the acting user and device, in one transaction. The old value is the
     * mark of the row as given.
     */
    void setWatched(const Product& product, bool watched);

    // Shift counts and shift transitions.

    /** The watched, not archived products with their stock, by name. */
    std::vector<WatchedProductWithStock> watchedWithStock();
    /** The tables watchedWithStock() reads. */
    static QSet<QString> watchedWithStockTables();

    /** The count rows of one shift, by product name. */
    std::vector<WatchedProductCount> countsForRegister(const QString& registerId);
    /** The tables countsForRegister() reads. */
    static QSet<QString> countsTables();
    /**
     * Per product id its latest count: the one of the most recently opened shift that counted it, the
     * newest row within that shift. Counts of a shift row that no longer exists are left out.
     */
    QHash<QString, WatchedProductCount> latestCountsByProduct();
    /** The tables latestCountsByProduct() reads. */
    static QSet<QString> latestCountsTables();

    /**
     * Records a hand-over of @p deviceId's drawer whose watched products are still to be counted.
     * Throws StateError "Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno."
     * when the device already has a pending one.
     */
    ShiftTransition createShiftTransition(const QString& deviceId, const QString& outgoingRegisterId,
                                          const QString& incomingRegisterId);
    bool hasPendingTransitionForDevice(const QString& deviceId);
    /** The pending transition whose incoming shift is @p registerId, newest first, or nothing. */
    std::optional<ShiftTransition> pendingTransitionForRegister(const QString& registerId);

    /**
     * Replaces the whole set of counts of the target shift, in one transaction with its audit row. The
     * target is @p registerId, or the outgoing shift of a pending transition into @p registerId: such a
     * late count is moved back to the hand-over by the stock moved since, and completes the transition.
     * Unknown product ids are skipped; a merged duplicate's count is its kept product's (countedProductId),
     * the later of two counts of one product kept. A count of goods sold by the piece is held to
     * SaleQuantityRule::requireStockFitsUnit (stored as the whole number it stands for); a fraction fails
     * the whole call and writes nothing, as does a count below zero or not finite (ArgumentError).
     */
    /**
     * The product a count naming @p productId counts: a duplicate a merge archived stands for the product its
     * goods went to (InventoryRepository::stockPlaceOf), as on every road that moves them; any other id,
     * known or not, is itself.
     */
    QString countedProductId(const QString& productId);

    void recordCounts(const QString& registerId, const WatchedCounts& counts, const QString& userId,
                      const std::optional<QString>& deviceId);

private:
    double currentStock(const QString& productId);
    double stockDeltaSince(const QString& productId, const QDateTime& since);

    const RepositoryContext& _context;
    InventoryRepository& _inventory;
};

} // namespace korvel
