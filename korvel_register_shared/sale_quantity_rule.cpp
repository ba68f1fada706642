#include "korvel_register_shared/sale_quantity_rule.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/checked_cents.h"

#include <cmath>

namespace korvel {

namespace {

/** A stored quantity closer than this to a whole number is that number (sums of reals drift). */
constexpr double WholeTolerance = 1e-6;

} // namespace

QString SaleQuantityRule::fractionOfPieceMessage()
{
    return QStringLiteral("Este producto se vende por pieza: la cantidad debe ser un número entero.");
}

QString SaleQuantityRule::freeLineMessage()
{
    return QStringLiteral("La cantidad es tan pequeña que el importe sería $0.00.");
}

bool SaleQuantityRule::fitsUnit(const QString& unit, double quantity)
{
    return isBulkUnit(unit) || std::abs(quantity - std::round(quantity)) <= WholeTolerance;
}

void SaleQuantityRule::requireFitsUnit(const QString& unit, double quantity)
{
    if (!fitsUnit(unit, quantity))
        throw EntryBoundError(fractionOfPieceMessage());
}

void SaleQuantityRule::requireSaleLine(const QString& unit, qint64 unitPriceCents, double quantity)
{
    requireFitsUnit(unit, quantity);
    if (unitPriceCents > 0 && CheckedCents::lineAmount(unitPriceCents, quantity) == qint64(0))
        throw EntryBoundError(freeLineMessage());
}

} // namespace korvel
