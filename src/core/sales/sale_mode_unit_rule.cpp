/*
 * Decides which sale modes suit a product's unit. fitted, requireFitted and refusal all run
 * refusalFitting on their own copy of the quantities, so they agree on what is accepted and differ
 * only in how they report it. sellsAtTill judges stored modes instead, and needs the sale price
 * because a preset may take its quantity from it.
 */
#include "core/sales/sale_mode_unit_rule.h"

#include "core/sales/sale_mode_math.h"
#include "korvel_register_shared/bulk_unit.h"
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
    // Written back only on success, so a refused quantity keeps its value.
    quantity = whole;
    return true;
}

/** The refusal, with the quantities fitted in @p fit when there is none. */
QString refusalFitting(const QString& unit, const QString& modeType, SaleModeQuantities& fit)
{
    const bool pieces = !isBulkUnit(unit);
    if (pieces && modeType == u"amount")
        return SaleModeUnitRule::amountOfPiecesMessage();
    const bool sellsPresetQuantity = modeType == u"preset" || modeType == u"promotion";
    // Runs before the check for a missing quantity, so that check sees the fitted number. An
    // absent quantity passes here, which lets a promotion without one through, while a preset for
    // pieces is stopped next.
    if (sellsPresetQuantity && !fitQuantity(unit, fit.presetQuantity))
        return SaleQuantityRule::fractionOfPieceMessage();
    // An absent quantity counts as 0, so one test covers absent, zero and negative.
    if (pieces && modeType == u"preset" && !(fit.presetQuantity.value_or(0) > 0))
        return SaleModeUnitRule::presetWithoutPiecesMessage();
    if (modeType == u"weight" && !fitQuantity(unit, fit.allowedIncrement))
        return SaleQuantityRule::fractionOfPieceMessage();
    // The empty string means accepted, and only then are the quantities in fit complete and ready
    // to use.
    return {};
}

} // namespace

std::optional<SaleModeQuantities> SaleModeUnitRule::fitted(const QString& unit, const QString& modeType,
                                                           const SaleModeQuantities& quantities)
{
    // A copy is needed because refusalFitting writes the whole numbers into its last argument.
    SaleModeQuantities fit = quantities;
    if (!refusalFitting(unit, modeType, fit).isEmpty())
        return std::nullopt;
    return fit;
}

SaleModeQuantities SaleModeUnitRule::requireFitted(const QString& unit, const QString& modeType,
                                                   const SaleModeQuantities& quantities)
{
    SaleModeQuantities fit = quantities;
    if (const QString refused = refusalFitting(unit, modeType, fit); !refused.isEmpty())
        throw EntryBoundError(refused);
    return fit;
}

QString SaleModeUnitRule::refusal(const QString& unit, const QString& modeType, const SaleModeQuantities& quantities)
{
    SaleModeQuantities fit = quantities;
    return refusalFitting(unit, modeType, fit);
}

QString SaleModeUnitRule::presetWithoutPiecesMessage()
{
    return QStringLiteral("Este producto se vende por pieza: la presentación debe decir cuántas piezas descuenta"
                          " (un número entero mayor que 0).");
}

QString SaleModeUnitRule::amountOfPiecesMessage()
{
    return QStringLiteral("Este producto se vende por pieza: no se puede vender por importe.");
}

QString SaleModeUnitRule::unitChangeMessage(const QString& modeName)
{
    return QStringLiteral("El modo de venta «") + modeName
        + QStringLiteral("» no sirve para vender por pieza: quítalo antes de venderlo por pieza.");
}

bool SaleModeUnitRule::sellsAtTill(const SaleMode& mode, const QString& unit, qint64 salePriceCents)
{
    if (isBulkUnit(unit))
        return true;
    // An amount works a fraction of a piece out of its price: the editor refuses one, and one stored before is not
    // offered to be refused by the cashier afterwards.
    if (mode.modeType == u"amount")
        return false;
    if (mode.modeType == u"preset") {
        // Uses the quantity the sale would really deduct. A preset of 2500 cents without a
        // quantity gives 2 pieces at a price of 1250 but 2.5 at 1000, so a price change alone can
        // make a stored mode fail.
        const double quantity = SaleModeMath::resolvePreset(mode, salePriceCents).quantity;
        return quantity > 0 && SaleQuantityRule::fitsUnit(unit, quantity);
    }
    // The preset quantity is left out on purpose, so a promotion is not judged by it here; of the
    // types that reach this call, only a weight mode can be refused, for its step.
    return refusal(unit, mode.modeType, {.presetQuantity = std::nullopt, .allowedIncrement = mode.allowedIncrement})
        .isEmpty();
}

QString SaleModeUnitRule::modeName(const std::optional<QString>& label, const QString& modeType)
{
    // A label of spaces alone counts as none and falls back to the type's name; a type not listed
    // below is returned as it is stored.
    if (label && !label->trimmed().isEmpty())
        return label->trimmed();
    if (modeType == u"preset")
        return QStringLiteral("Presentación");
    if (modeType == u"weight")
        return QStringLiteral("Por peso");
    if (modeType == u"amount")
        return QStringLiteral("Por importe");
    if (modeType == u"promotion")
        return QStringLiteral("Promoción");
    return modeType;
}

} // namespace korvel
