/*
 * Decides which quantity of a product is stored, or refuses it. The tolerance check in
 * wholeUnits() is the base: fitsUnit() reports its outcome, while requireFitsUnit() and
 * requireStockFitsUnit() turn a missing result into an EntryBoundError through wholeOrRefused().
 * requireSaleLine() adds the price check on top, working on the quantity already made whole. The
 * class keeps no state, so its calls need no order.
 */
#include "korvel_register_shared/sale_quantity_rule.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/checked_cents.h"

#include <cmath>

namespace korvel {

namespace {

/** A quantity closer than this to a whole number is that number (sums of reals drift). */
constexpr double WholeTolerance = 1e-6;

} // namespace

QString SaleQuantityRule::fractionOfPieceMessage()
{
    return QStringLiteral("Este producto se vende por pieza: la cantidad debe ser un número entero.");
}

QString SaleQuantityRule::fractionOfPieceMessage(const QString& productName)
{
    return QStringLiteral("«") + productName
        + QStringLiteral("» se vende por pieza: la cantidad debe ser un número entero.");
}

QString SaleQuantityRule::freeLineMessage()
{
    return QStringLiteral("La cantidad es tan pequeña que el importe sería $0.00.");
}

std::optional<double> SaleQuantityRule::wholeUnits(const QString& unit, double quantity)
{
    if (isBulkUnit(unit))
        return quantity;
    const double whole = std::round(quantity);
    // Written as a negated <= so that NaN is refused too, since comparing with it is false. For
    // pieces, 2.0000005 gives 2, while 2.5 rounds to 3, misses it by 0.5 and is refused.
    if (!(std::abs(quantity - whole) <= WholeTolerance))
        return std::nullopt;
    // Adding 0.0 turns -0.0 into 0.0: a near-zero amount below zero is no amount at all.
    return whole + 0.0;
}

std::optional<double> SaleQuantityRule::pieceStep(const QString& unit)
{
    return isBulkUnit(unit) ? std::nullopt : std::optional<double>(1.0);
}

bool SaleQuantityRule::fitsUnit(const QString& unit, double quantity)
{
    return wholeUnits(unit, quantity).has_value();
}

namespace {

double wholeOrRefused(const std::optional<double>& whole)
{
    if (!whole)
        throw EntryBoundError(SaleQuantityRule::fractionOfPieceMessage());
    return *whole;
}

} // namespace

double SaleQuantityRule::requireFitsUnit(const QString& unit, double quantity)
{
    return wholeOrRefused(wholeUnits(unit, quantity));
}

std::optional<double> SaleQuantityRule::wholeStockUnits(const QString& itemType, const QString& unit, double quantity)
{
    if (itemType != QStringLiteral("physical"))
        return quantity;
    return wholeUnits(unit, quantity);
}

double SaleQuantityRule::requireStockFitsUnit(const QString& itemType, const QString& unit, double quantity)
{
    return wholeOrRefused(wholeStockUnits(itemType, unit, quantity));
}

double SaleQuantityRule::requireSaleLine(const QString& unit, qint64 unitPriceCents, double quantity)
{
    const double stored = requireFitsUnit(unit, quantity);
    // Checks the stored quantity, not the one sent: 0.0000005 of a piece becomes 0 and is refused
    // here if the product has a price. A price of 0 skips this check.
    if (unitPriceCents > 0 && CheckedCents::lineAmount(unitPriceCents, stored) == qint64(0))
        throw EntryBoundError(freeLineMessage());
    return stored;
}

} // namespace korvel
