#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The quantities a product may be sold, received or counted in: a product sold by the piece (any unit
 * that isBulkUnit() does not name) moves in whole units, as the till steps it; and a line of a priced
 * product is never so small that its amount rounds to $0.00.
 *
 * Quantities compare with a tolerance of 0.000001, so an amount that close to a whole number is that
 * number: it is stored as the whole number itself (2.0000005 is stored as 2), never as sent, so that
 * the sums of stock and lines stay whole.
 */
class SaleQuantityRule
{
public:
    /** The Spanish refusal of a fraction of a product sold by the piece. */
    static QString fractionOfPieceMessage();
    /** The refusal of a fraction of @p productName, named where several products travel together. */
    static QString fractionOfPieceMessage(const QString& productName);
    /** The Spanish refusal of a line of a priced product whose amount rounds to $0.00. */
    static QString freeLineMessage();

    /**
     * The quantity to store for @p quantity of a product in @p unit: as it is for a bulk unit; for a
     * piece, the whole number it lies within the tolerance of; nothing for a fraction of a piece.
     */
    static std::optional<double> wholeUnits(const QString& unit, double quantity);
    /**
     * The step of the till's "+" and "-" on a line of a product sold in @p unit: one piece for a product sold by
     * the piece, however many its line began with; none for a product sold by weight or measure, whose line's
     * step its entry decides.
     */
    static std::optional<double> pieceStep(const QString& unit);
    /** True when wholeUnits() accepts @p quantity in @p unit. */
    static bool fitsUnit(const QString& unit, double quantity);
    /** wholeUnits(), or throws EntryBoundError(fractionOfPieceMessage()) for a fraction of a piece. */
    [[nodiscard]] static double requireFitsUnit(const QString& unit, double quantity);
    /**
     * wholeUnits for a stock of @p itemType: goods ("physical") sold by the piece are whole units; the
     * stock of anything else (a top-up balance kept in pesos) is taken as it is.
     */
    static std::optional<double> wholeStockUnits(const QString& itemType, const QString& unit, double quantity);
    /** wholeStockUnits(), or throws EntryBoundError(fractionOfPieceMessage()) for a fraction of a piece. */
    [[nodiscard]] static double requireStockFitsUnit(const QString& itemType, const QString& unit, double quantity);
    /**
     * requireFitsUnit, then throws EntryBoundError(freeLineMessage()) when @p unitPriceCents is above 0
     * and the line's amount rounds to 0 cents. Answers the quantity to store.
     */
    [[nodiscard]] static double requireSaleLine(const QString& unit, qint64 unitPriceCents, double quantity);
};

} // namespace korvel
