#include "core/sales/sale_mode_unit_rule.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/sale_quantity_rule.h"

namespace korvel {

namespace {

/** The whole units of @p quantity in @p unit; an absent quantity stays absent. False for a fraction of a piece. */
bool fitQuantity(const QString& unit, std::optional<double>& quantity)
{
    if (!quantity)
        return true;
    const std::optional<double> whole = SaleQuantityRule::wholeUnits(unit, *quantity);
    if (!whole)
        return false;
    quantity = whole;
    return true;
}

} // namespace

std::optional<SaleModeQuantities> SaleModeUnitRule::fitted(const QString& unit, const QString& modeType,
                                                           const SaleModeQuantities& quantities)
{
    SaleModeQuantities fit = quantities;
    const bool sellsPresetQuantity = modeType == u"preset" || modeType == u"promotion";
    if (sellsPresetQuantity && !fitQuantity(unit, fit.presetQuantity))
        return std::nullopt;
    if (modeType == u"weight" && !fitQuantity(unit, fit.allowedIncrement))
        return std::nullopt;
    return fit;
}

SaleModeQuantities SaleModeUnitRule::requireFitted(const QString& unit, const QString& modeType,
                                                   const SaleModeQuantities& quantities)
{
    const std::optional<SaleModeQuantities> fit = fitted(unit, modeType, quantities);
    if (!fit)
        throw EntryBoundError(SaleQuantityRule::fractionOfPieceMessage());
    return *fit;
}

QString SaleModeUnitRule::unitChangeMessage()
{
    return QStringLiteral("Este producto tiene modos de venta con fracciones de pieza: quítalos antes de venderlo"
                          " por pieza.");
}

} // namespace korvel
