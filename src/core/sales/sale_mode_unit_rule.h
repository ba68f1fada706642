#pragma once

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
 * The quantities a sale mode may sell of a product in a given unit. A product sold by the piece is sold in
 * whole pieces (SaleQuantityRule), so the quantity that one sale of a "preset" deducts, the quantity a
 * "promotion" requires and the step of a "weight" mode are whole numbers of pieces; a near-whole amount
 * stands for the whole number. A bulk unit takes any quantity. Other mode types, and the minimum quantity
 * of a wholesale rule (a threshold, not a quantity sold), are not held to it.
 */
class SaleModeUnitRule
{
public:
    /**
     * The quantities to store for a mode of @p modeType in @p unit: those of @p quantities, with a near-whole
     * amount of a piece taken as its whole number; nothing when one is a fraction of a piece.
     */
    static std::optional<SaleModeQuantities> fitted(const QString& unit, const QString& modeType,
                                                    const SaleModeQuantities& quantities);
    /** fitted(), or throws EntryBoundError(SaleQuantityRule::fractionOfPieceMessage()) for a fraction of a piece. */
    [[nodiscard]] static SaleModeQuantities requireFitted(const QString& unit, const QString& modeType,
                                                          const SaleModeQuantities& quantities);

    /**
     * The refusal of a change of a product's unit to a unit sold by the piece while one of its active sale
     * modes sells a fraction of a piece.
     */
    static QString unitChangeMessage();
};

} // namespace korvel
