#pragma once

#include <QString>

namespace korvel {

/**
 * How a change kept in the history reads to an owner: the stored values and reasons stay as written,
 * only their display turns cents into money, basis points into a percent and inventory modes into words.
 */
class AuditValueText
{
public:
    /** The words of an inventory mode ("shared" reads "Inventario compartido"); an unknown one as stored. */
    static QString inventoryMode(const QString& mode);
    /**
     * A stored value of @p fieldName: money for whole "...Cents", a percent with two decimals for whole
     * "...Bps", the mode in words for "inventoryMode"; any other value unchanged.
     */
    static QString value(const QString& fieldName, const QString& value);
    /** A stored reason with the inventory mode it names (the family's mode changes) in words. */
    static QString reason(const QString& reason);
};

} // namespace korvel
