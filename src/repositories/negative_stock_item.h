#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** One stock below zero: a product's own stock or a family's shared stock ("bag"). */
struct NegativeStockItem
{
    QString name;
    /** Absent for a family bag. */
    std::optional<QString> internalCode;
    /** Absent for a family bag. */
    std::optional<QString> unit;
    /** Below zero. */
    double quantity = 0.0;
    bool isSharedFamily = false;
    /** The product's or the family's archived flag. */
    bool archived = false;
};

} // namespace korvel
