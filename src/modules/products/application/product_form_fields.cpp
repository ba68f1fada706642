/*
 * Turns the text of product form fields into values and back, and works out the margin line, the
 * name preview and suggested amounts. The readers return optionals, while the error methods return
 * a message, or an empty string when there is nothing to refuse. PriceSuggestionRules works both
 * ways, from cost to price and from price to cost, and suggests nothing without a positive amount
 * and a known margin.
 */
#include "modules/products/application/product_form_fields.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_text.h"

#include <QLocale>
#include <cmath>

namespace korvel {

namespace {

/** The margin used when the tiered rule is on and no default margin is stored. */
constexpr double FallbackMarginPercent = 30;

} // namespace

std::optional<qint64> ProductFormFields::readMoney(const QString& text)
{
    return EntryBounds::readAmount(text, AmountSign::NotNegative);
}

std::optional<double> ProductFormFields::readDecimal(const QString& text)
{
    return QuantityText::read(text);
}

QString ProductFormFields::minimumStockError(const QString& text)
{
    // The text is judged before the value, so the limits of a stored minimum are tested only on a
    // number that could be read. Text with neither a refusal nor a number gives no error.
    if (QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    const std::optional<double> minimum = QuantityText::read(text);
    return minimum ? EntryBounds::storedQuantityRefusal(StoredQuantity::Minimum, *minimum) : QString();
}

std::optional<double> ProductFormFields::readQuantity(const QString& text)
{
    const std::optional<double> value = QuantityText::read(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

QString ProductFormFields::wholesaleMinimumError(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> quantity = QuantityText::read(text);
    if (!quantity)
        return QuantityText::refusal(text);
    // The negated form also refuses NaN, for which every ordering comparison is false.
    if (!(*quantity > 0))
        return QStringLiteral("El mayoreo se aplica desde una cantidad mayor que 0.");
    if (!EntryBounds::isAcceptedQuantity(*quantity))
        return EntryBounds::tooLargeQuantityMessage();
    return {};
}

std::optional<QString> ProductFormFields::readOptionalText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString ProductFormFields::writeMoney(std::optional<qint64> cents)
{
    if (!cents)
        return {};
    const qint64 whole = *cents / 100;
    const qint64 fraction = std::abs(*cents % 100);
    // Integer division loses the sign of amounts between -1 and 0: -50 cents gives whole 0 and
    // fraction 50, so the minus is added here for "-0.50". For -250 the whole part is -2 and
    // brings its own sign, giving "-2.50".
    const QString sign = *cents < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + QLatin1Char('.')
        + QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

QString ProductFormFields::writeStock(std::optional<double> value)
{
    if (!value)
        return {};
    // Whole values are written as plain digits, so 12.0 gives "12". The finite test and the size
    // limit keep the conversion to qint64 within range.
    if (std::isfinite(*value) && *value == std::floor(*value) && std::abs(*value) < 1e15)
        return QString::number(qint64(*value));
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

qint64 ProductFormFields::priceToStore(qint64 salePriceCents, std::optional<qint64> costCents,
                                       const AutoRoundingConfig& rounding)
{
    return roundedSalePriceCents(salePriceCents, costCents, rounding);
}

QString ProductFormFields::marginLine(std::optional<qint64> salePriceCents, std::optional<qint64> costCents)
{
    if (!salePriceCents || *salePriceCents == 0 || !costCents)
        return {};
    // The margin is a share of the sale price, not of the cost: a price of 2000 and a cost of 1500
    // cents give 500 / 2000, or 25 percent. A zero price has already returned, which avoids the
    // division by zero.
    const double margin = double(*salePriceCents - *costCents) / double(*salePriceCents) * 100.0;
    return QStringLiteral("Margen: ") + Money::formatPercent(margin);
}

QString ProductFormFields::displayNamePreview(const QString& name, const QString& presentationValue,
                                              const QString& presentationUnit)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("—");
    // Without a readable value the unit is left out as well, and the preview is the name alone.
    const std::optional<double> value = readDecimal(presentationValue);
    if (!value)
        return trimmed;
    QString preview = trimmed + QLatin1Char(' ') + formatPresentationValue(*value);
    const QString unit = presentationUnit.trimmed();
    if (!unit.isEmpty())
        preview += QLatin1Char(' ') + unit;
    return preview;
}

std::optional<qint64> PriceSuggestionRules::salePriceForCost(std::optional<qint64> costCents) const
{
    if (!costCents || *costCents <= 0 || !knowsAMargin())
        return std::nullopt;
    const double fallback = defaultMarginPercent.value_or(FallbackMarginPercent);
    // With the tiers on, the cost decides the margin and the default is only handed in as a
    // fallback; with them off, the default applies directly.
    const double margin = stepped.enabled ? stepped.resolveMarginForCost(*costCents, fallback) : fallback;
    return acceptedSalePriceForCost(*costCents, method, margin, rounding);
}

std::optional<qint64> PriceSuggestionRules::costForSalePrice(std::optional<qint64> salePriceCents) const
{
    if (!salePriceCents || *salePriceCents <= 0 || !knowsAMargin())
        return std::nullopt;
    const double fallback = defaultMarginPercent.value_or(FallbackMarginPercent);
    const double margin = stepped.resolveMarginForSale(*salePriceCents, method, fallback);
    // A margin that is not valid for the method ends here without a suggestion, before the inverse
    // calculation uses it.
    if (!isValidMarginPercent(method, margin))
        return std::nullopt;
    return InversePricingExtension::suggestedCostForMargin(method, *salePriceCents, margin);
}

} // namespace korvel
