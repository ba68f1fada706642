#pragma once

#include <QString>

namespace korvel {

/**
 * The quantities a product may be sold, received or counted in: a product sold by the piece (any unit
 * that isBulkUnit() does not name) moves in whole units, as the till steps it; and a line of a priced
 * product is never so small that its amount rounds to $0.00.
 */
class SaleQuantityRule
{
public:
    /** The Spanish refusal of a fraction of a product sold by the piece. */
    static QString fractionOfPieceMessage();
    /** The Spanish refusal of a line of a priced product whose amount rounds to $0.00. */
    static QString freeLineMessage();

    /** True when @p quantity suits a product in @p unit: any real for a bulk unit, whole units otherwise. */
    static bool fitsUnit(const QString& unit, double quantity);
    /** Throws EntryBoundError(fractionOfPieceMessage()) when @p quantity does not fit @p unit. */
    static void requireFitsUnit(const QString& unit, double quantity);
    /**
     * requireFitsUnit, then throws EntryBoundError(freeLineMessage()) when @p unitPriceCents is above 0
     * and the line's amount rounds to 0 cents.
     */
    static void requireSaleLine(const QString& unit, qint64 unitPriceCents, double quantity);
};

} // namespace korvel
