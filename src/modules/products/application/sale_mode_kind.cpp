/*
 * Splits sale modes into two lists by the product's unit; a type other than promotion, even an
 * unknown one, falls under Presentations.
 */
#include "modules/products/application/sale_mode_kind.h"

#include "korvel_register_shared/bulk_unit.h"

namespace korvel {

SaleModeKind saleModeKindForUnit(const QString& unit)
{
    return isBulkUnit(unit) ? SaleModeKind::Presentations : SaleModeKind::Promotions;
}

bool saleModeKindLists(SaleModeKind kind, const QString& modeType)
{
    const bool promotion = modeType == QStringLiteral("promotion");
    return kind == SaleModeKind::Promotions ? promotion : !promotion;
}

} // namespace korvel
