/*
 * Turns the typed margin fields into a rule that answers a margin for a cost. The free functions
 * read or refuse single fields, MarginRule::error() combines them into the first message to show,
 * and read() builds a rule only when that message is empty. Costs are compared in cents, while the
 * limit is kept in pesos. The text functions go the other way, from stored numbers to what fields
 * and tiles show.
 */
#include "modules/pricing/application/margin_rule.h"

#include "core/catalog/decimal_text.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/percent_text.h"
#include "korvel_register_shared/quantity_text.h"

#include <cmath>

namespace korvel {

std::optional<double> readMarginField(const QString& text, PricingMethod method)
{
    if (!marginFieldError(text, method).isEmpty())
        return std::nullopt;
    return PercentText::read(text);
}

QString marginFieldError(const QString& text, PricingMethod method)
{
    // Text that does not read at all gives no refusal here; readMarginField() returns nothing for
    // it and the caller chooses the message.
    if (method != PricingMethod::Markup || !PercentText::read(text))
        return {};
    return QuantityText::refusal(text);
}

std::optional<double> readCostLimit(const QString& text)
{
    const std::optional<qint64> cents = EntryBounds::readAmount(text, AmountSign::NotNegative);
    // The amount is read in whole cents and returned in pesos: 2550 cents become 25.5.
    return cents ? std::optional(double(*cents) / 100.0) : std::nullopt;
}

QString costLimitError(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Escribe el costo límite (ej. 50).");
    const QString refusal = EntryBounds::amountRefusal(text, AmountSign::NotNegative);
    // The general message for negative amounts is swapped for one that names the cost limit; other
    // refusals pass unchanged.
    return refusal == EntryBounds::negativeAmountMessage() ? QStringLiteral("El costo límite debe ser cero o mayor.")
                                                           : refusal;
}

QString marginFieldText(double value)
{
    // Two fixed decimals guarantee a point, so the loop cannot eat the zeros of a whole number:
    // "50.00" becomes "50." and then "50". A tiny negative such as -0.001 ends as "-0", which is
    // shown as "0".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString marginPercentText(double value)
{
    const QString twoDecimals = QString::number(value, 'f', 2);
    // The last digit after rounding to two decimals decides: 12.5 gives "12.50" and goes to
    // formatPercent, 12.25 gives "12.25%".
    return twoDecimals.endsWith(QLatin1Char('0')) ? Money::formatPercent(value) : twoDecimals + QLatin1Char('%');
}

QString MarginRule::error(MarginStrategy strategy, PricingMethod method, const MarginRuleFields& fields)
{
    if (strategy == MarginStrategy::Uniform) {
        // Asked before reading, because readMarginField() returns nothing both for refused and for
        // unreadable text, and the specific refusal would be lost behind the general message.
        if (QString refusal = marginFieldError(fields.uniform, method); !refusal.isEmpty())
            return refusal;
        const std::optional<double> margin = readMarginField(fields.uniform, method);
        if (!margin)
            return QStringLiteral("Captura un porcentaje válido.");
        return isValidMarginPercent(method, *margin) ? QString() : invalidMarginMessage(method);
    }
    // The limit is a cost in pesos: "2,500" is two thousand five hundred to the owner, never 2.5.
    if (QString refusal = costLimitError(fields.threshold); !refusal.isEmpty())
        return refusal;
    if (!readCostLimit(fields.threshold))
        return QStringLiteral("El costo límite debe ser cero o mayor.");
    // Refusals of both margins come before the check for missing ones, so an ambiguous "1,500"
    // under markup is explained even when the other field is blank.
    for (const QString& margin : {fields.below, fields.above}) {
        if (QString refusal = marginFieldError(margin, method); !refusal.isEmpty())
            return refusal;
    }
    const std::optional<double> below = readMarginField(fields.below, method);
    const std::optional<double> above = readMarginField(fields.above, method);
    if (!below || !above)
        return QStringLiteral("Captura ambos porcentajes.");
    if (isValidMarginPercent(method, *below) && isValidMarginPercent(method, *above))
        return {};
    return invalidMarginMessage(method);
}

std::optional<MarginRule> MarginRule::read(MarginStrategy strategy, PricingMethod method,
                                           const MarginRuleFields& fields)
{
    if (!error(strategy, method, fields).isEmpty())
        return std::nullopt;
    MarginRule rule;
    // From here on the fields the strategy needs are known to read. The zeros below stand in only
    // for fields it does not use, such as a blank uniform margin under the tiered strategy.
    rule._strategy = strategy;
    // Under the uniform strategy the tiered fields still travel to the stored rule when they read.
    rule._uniform = readMarginField(fields.uniform, method).value_or(0);
    rule._threshold = readCostLimit(fields.threshold).value_or(0);
    rule._below = readMarginField(fields.below, method).value_or(0);
    rule._above = readMarginField(fields.above, method).value_or(0);
    return rule;
}

double MarginRule::marginForCost(qint64 costCents) const
{
    if (_strategy == MarginStrategy::Uniform)
        return _uniform;
    // Strictly below, in cents: with a limit of 50 pesos a cost of 4999 takes _below and 5000
    // takes _above.
    return costCents < steppedConfig().thresholdCents() ? _below : _above;
}

std::function<double(qint64)> MarginRule::resolver() const
{
    // Captures a copy, so the function stays valid after this rule is gone.
    return [rule = *this](qint64 costCents) { return rule.marginForCost(costCents); };
}

std::optional<QString> MarginRule::applyReason(PricingMethod method) const
{
    if (_strategy == MarginStrategy::Uniform)
        return std::nullopt;
    const QString limit = QLatin1Char('$') + QString::number(_threshold, 'f', 2);
    return QStringLiteral("Actualización por reglas: < ") + limit + QStringLiteral(" -> ") + decimalText(_below)
        + QStringLiteral("% | ≥ ") + limit + QStringLiteral(" -> ") + decimalText(_above) + QStringLiteral("% (")
        + pricingMethodLabel(method).toLower() + QLatin1Char(')');
}

SteppedMarginConfig MarginRule::steppedConfig() const
{
    return {.enabled = _strategy == MarginStrategy::Tiered,
            .thresholdAmount = _threshold,
            .marginBelowPercent = _below,
            .marginAbovePercent = _above};
}

std::optional<SteppedMarginConfig> MarginRule::tieredRuleToStore(MarginStrategy strategy, PricingMethod method,
                                                                 const MarginRuleFields& fields)
{
    // Reads the fields directly because read() accepts blank tiered fields under the uniform
    // strategy and turns them into 0, which would then be stored as if typed. A typed limit of 0
    // does count, as only the presence of a value is tested.
    const std::optional<double> threshold = readCostLimit(fields.threshold);
    const std::optional<double> below = readMarginField(fields.below, method);
    const std::optional<double> above = readMarginField(fields.above, method);
    if (!threshold || !below || !above)
        return std::nullopt;
    return SteppedMarginConfig {.enabled = strategy == MarginStrategy::Tiered,
                                .thresholdAmount = *threshold,
                                .marginBelowPercent = *below,
                                .marginAbovePercent = *above};
}

} // namespace korvel
