#pragma once

#include <QString>

namespace korvel {

/**
 * Which sale modes the product form lists for a product: quick presentations for products sold in
 * bulk, promotions for every other unit.
 */
enum class SaleModeKind
{
    /** Every mode but promotions: presets, weight steps, amounts and the wholesale rules. */
    Presentations,
    /** Only "promotion" modes. */
    Promotions,
};

/** Presentations for a bulk unit ("kg", "granel"...), promotions otherwise. */
SaleModeKind saleModeKindForUnit(const QString& unit);
/** Whether a mode of @p modeType is listed under @p kind. */
bool saleModeKindLists(SaleModeKind kind, const QString& modeType);

} // namespace korvel
