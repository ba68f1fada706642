#pragma once

#include <QString>
#include <array>

namespace korvel {

/** Which rows the movements list shows. */
enum class MovementFilter
{
    /** Sales, stock changes, price changes, product creations and catalogue imports (no cash rows). */
    all,
    /** Sale rows ("Venta ..."). */
    sales,
    /** Stock coming back by a sale cancellation or a return. */
    returns,
    /** Cash movement rows. */
    cash,
    cashIn,
    cashOut,
    /** Stock changes other than returns, goods received and sales. */
    inventory,
    /** Stock changes that raised the stock, returns left out. */
    inventoryEntries,
    /** Stock changes that lowered the stock (sales included), returns left out. */
    inventoryExits,
    /** The same rows as inventory. */
    inventoryAdjustments,
    /** Sale or cost price changes of products. */
    priceChanges,
    /** Product creations. */
    productCreations,
};

/**
 * The rules of the movements list's filters, kept beside the audit rows they sort, since the reason
 * index stores with each row the filters it passes.
 */
class MovementFilterRules
{
public:
    /** Every filter, in the order of their bits in kindExpression(). */
    static const std::array<MovementFilter, 12>& all();

    /**
     * The SQL condition of @p filter over the audit row "a" and its cash movement "cm" (joined on
     * cm.id = a.entity_id).
     */
    static QString condition(MovementFilter filter);

    /** The bit of @p filter in a row's kind. */
    static int bit(MovementFilter filter) { return 1 << int(filter); }

    /**
     * The SQL expression of a row's kind over "a" and "cm": the bits of the filters whose condition it
     * passes, 0 for a row no filter shows. A change to a filter's rule changes the kinds of stored rows,
     * so the reason index must be built again with it.
     */
    static QString kindExpression();

    /** Whether some filter may show a row of @p entityType: every condition names the types it shows. */
    static bool mayShow(const QString& entityType);
};

} // namespace korvel
