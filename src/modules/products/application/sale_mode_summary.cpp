/*
 * Builds the Spanish texts shown for sale modes: the summary on a chip and the hint of what a
 * fixed price deducts. The summary picks its parts by mode type, leaves out absent quantities and
 * prices, and joins the rest in the order they were added. The hint divides the fixed price by the
 * sale price, so it needs a sale price above 0.
 */
#include "modules/products/application/sale_mode_summary.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"

#include <QStringList>
#include <cmath>

namespace korvel {

namespace {

// A label made only of blanks counts as missing, but a label that is kept is returned untrimmed.
QString labelOr(const DraftSaleMode& mode, const QString& fallback)
{
    return mode.label && !mode.label->trimmed().isEmpty() ? *mode.label : fallback;
}

bool isKilogramUnit(const QString& unit)
{
    // The unit is trimmed and lower-cased before the lookup, so " KG " counts as kilograms. The
    // list is built once, on the first call.
    static const QStringList kilogramUnits {QStringLiteral("kg"), QStringLiteral("kilo"), QStringLiteral("kilos"),
                                            QStringLiteral("kilogramo"), QStringLiteral("kilogramos")};
    return kilogramUnits.contains(unit.trimmed().toLower());
}

} // namespace

QString saleModeSummary(const DraftSaleMode& mode)
{
    QStringList parts;
    if (mode.modeType == QStringLiteral("preset")) {
        parts.append(labelOr(mode, QStringLiteral("Presentación")));
        if (mode.presetQuantity)
            parts.append(formatPresentationValue(*mode.presetQuantity) + QStringLiteral(" u"));
        if (mode.presetPriceCents)
            parts.append(Money::format(*mode.presetPriceCents));
    } else if (mode.modeType == QStringLiteral("weight")) {
        parts.append(labelOr(mode, QStringLiteral("Por peso")));
        if (mode.allowedIncrement)
            parts.append(QStringLiteral("múltiplos de ") + formatPresentationValue(*mode.allowedIncrement));
    } else if (mode.modeType == QStringLiteral("amount")) {
        parts.append(labelOr(mode, QStringLiteral("Por importe")));
    } else if (mode.modeType == QStringLiteral("promotion")) {
        parts.append(labelOr(mode, QStringLiteral("Promoción")));
        if (mode.presetQuantity)
            parts.append(formatPresentationValue(*mode.presetQuantity) + QStringLiteral(" pzas"));
        if (mode.presetPriceCents)
            parts.append(Money::format(*mode.presetPriceCents));
        parts.append(mode.autoApply ? QStringLiteral("Automática") : QStringLiteral("Manual F11"));
    } else {
        // An unknown type without a label shows its raw type string.
        parts.append(labelOr(mode, mode.modeType));
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> presetEstimateText(qint64 fixedPriceCents, std::optional<qint64> salePriceCents,
                                          const QString& unit)
{
    // Also keeps the division below from having a zero divisor.
    if (!salePriceCents || *salePriceCents <= 0)
        return std::nullopt;
    // Both amounts are in cents, so the cents cancel out. A fixed price of 1000 at 3000 per kg
    // gives 1000 * 1000 / 3000 = 333.3, written as 333 g; for another unit the same prices give
    // the plain ratio 1000 / 3000.
    const double price = double(fixedPriceCents);
    const double sale = double(*salePriceCents);
    // Grams straight from the cents keep exact halves exact; std::round takes them away from zero.
    const QString quantity = isKilogramUnit(unit)
        ? QString(QString::number(std::round(price * 1000 / sale), 'f', 0) + QStringLiteral(" g"))
        : QString(formatPresentationValue(price / sale) + QLatin1Char(' ') + unit);
    return QStringLiteral("Descontará aprox. ") + quantity + QStringLiteral(" según ") + Money::format(*salePriceCents)
        + QStringLiteral(" por ") + unit + QLatin1Char('.');
}

} // namespace korvel
