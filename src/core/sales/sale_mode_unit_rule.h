#pragma once

#include "database/tables/sale_modes_table.h"
#include "korvel_errors/korvel_error.h"

#include <QString>
#include <optional>

namespace korvel {

/** The quantities a sale mode states: the quantity of a presentation or a promotion, the step of a weight mode. */
struct SaleModeQuantities
{
    std::optional<double> presetQuantity;
    std::optional<double> allowedIncrement;
};

/**
 * The refusal of a change that would leave a product counted in pieces with something only a fraction of a
 * piece fits: a sale mode, or the stock it holds. A screen shows it under the unit field that asked for it.
 */
class UnitChangeRefusal : public EntryBoundError
{
public:
    using EntryBoundError::EntryBoundError;
};

/**
 * The sale modes a product in a given unit may have. A product sold by the piece is sold in whole pieces
 * (SaleQuantityRule), so the quantity that one sale of a "preset" deducts is stated, above 0 and whole (without
 * it the till would work a fraction of a piece out of the price); the quantity a "promotion" requires and the
 * step of a "weight" mode are whole numbers of pieces; and it is never sold "by amount". A near-whole amount
 * stands for the whole number. A bulk unit takes any mode. Other mode types, and the minimum quantity of a
 * wholesale rule (a threshold, not a quantity sold), are not held to it.
 */
class SaleModeUnitRule
{
public:
    /**
     * The quantities to store for a mode of @p modeType in @p unit: those of @p quantities, with a near-whole
     * amount of a piece taken as its whole number; nothing when refusal() says why not.
     */
    static std::optional<SaleModeQuantities> fitted(const QString& unit, const QString& modeType,
                                                    const SaleModeQuantities& quantities);
    /** fitted(), or throws EntryBoundError(refusal()). */
    [[nodiscard]] static SaleModeQuantities requireFitted(const QString& unit, const QString& modeType,
                                                          const SaleModeQuantities& quantities);
    /** Why a mode of @p modeType with @p quantities cannot sell a product in @p unit; empty when it can. */
    static QString refusal(const QString& unit, const QString& modeType, const SaleModeQuantities& quantities);

    /** The Spanish refusal of a presentation of a product sold by the piece that states no whole quantity. */
    static QString presetWithoutPiecesMessage();
    /** The Spanish refusal of a sale by amount of a product sold by the piece. */
    static QString amountOfPiecesMessage();

    /**
     * The refusal of a change of a product's unit to a unit sold by the piece while its active sale mode
     * @p modeName (its label, or what the till calls a mode of its type) cannot sell pieces.
     */
    static QString unitChangeMessage(const QString& modeName);
    /**
     * Whether a stored @p mode of a product in @p unit at @p salePriceCents sells what the till can sell: for a
     * product sold by the piece, a presentation whose quantity (stated, or worked out of its price) is a whole
     * number of pieces above 0, and a weight step of whole pieces (both are sold at once, without a question). A
     * mode stored before the rule, or whose price no longer gives whole pieces, fails it; the till then leaves it
     * out and names it. A sale by amount sells fractions only: the till leaves one of a product sold by the
     * piece out and names it, as the editor refuses to store one.
     */
    static bool sellsAtTill(const SaleMode& mode, const QString& unit, qint64 salePriceCents);
    /** The name a mode goes by in messages: its label, else the till's name for its type. */
    static QString modeName(const std::optional<QString>& label, const QString& modeType);
};

} // namespace korvel
