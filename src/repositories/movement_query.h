#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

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

/** The arguments of the movements list; equal queries show the same rows. */
struct MovementQuery
{
    MovementFilter filter = MovementFilter::all;
    /** Rows stamped at or after this moment, when given. */
    std::optional<QDateTime> from;
    /** Rows stamped before this moment (exclusive), when given. */
    std::optional<QDateTime> to;
    /**
     * Text searched in the product name, the category name and the reason; trimmed, and nothing is
     * searched when it is blank. "%" and "_" act as wildcards.
     */
    QString query;
    /** Only rows of this acting user, when given. */
    std::optional<QString> userId;

    bool operator==(const MovementQuery&) const = default;
};

} // namespace korvel
