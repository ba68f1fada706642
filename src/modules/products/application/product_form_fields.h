#pragma once

#include "korvel_register_shared/pricing_method.h"
#include "korvel_register_shared/pricing_rules.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * How the product form reads and writes its text fields, and the price arithmetic behind its
 * suggestions. Every reader answers nothing for text it cannot read, so a bad entry never becomes a
 * stored value.
 */
class ProductFormFields
{
public:
    /**
     * A money field in cents, read as every money field reads it (EntryBounds::readAmount, 12,5 gives 1250);
     * nothing when empty, refused (EntryBounds::amountRefusal) or negative.
     */
    static std::optional<qint64> readMoney(const QString& text);
    /**
     * The presentation value or the minimum stock, read as every quantity is read (QuantityText: "2,5" is 2.5);
     * nothing when empty or refused.
     */
    static std::optional<double> readDecimal(const QString& text);
    /**
     * Why @p text cannot be a minimum stock, in Spanish: what the quantity reader refuses ("2,500", "10 pzas"), below
     * zero or past the largest quantity (EntryBounds::storedQuantityRefusal). Empty when it reads or is empty (no
     * minimum).
     */
    static QString minimumStockError(const QString& text);
    /** The wholesale minimum quantity as every quantity is read (QuantityText); nothing when refused or negative. */
    static std::optional<double> readQuantity(const QString& text);
    /**
     * Why @p text cannot be the quantity from which the wholesale price applies, in Spanish: unreadable (digits
     * of another script included), 0 or below, or past the largest line quantity. Empty when it reads or is
     * empty (no wholesale rule).
     */
    static QString wholesaleMinimumError(const QString& text);
    /** Trimmed text, nothing when empty. */
    static std::optional<QString> readOptionalText(const QString& text);

    /** Cents as pesos with two decimals (1250 gives 12.50); empty for nothing. */
    static QString writeMoney(std::optional<qint64> cents);
    /** Minimum stock: no decimals when whole (5), else its shortest form (2.5); empty for nothing. */
    static QString writeStock(std::optional<double> value);

    /**
     * The price stored for a typed sale price: with rounding on and a price above 0, the 50-centavo
     * rule (12.30 gives 12.00, 12.31 gives 12.50, 12.66 gives 13.00) without going down under the typed
     * cost or to nothing (roundedSalePriceCents); otherwise the price as typed.
     */
    static qint64 priceToStore(qint64 salePriceCents, std::optional<qint64> costCents,
                               const AutoRoundingConfig& rounding);

    /** "Margen: 33.3%" for a price of 15.00 and a cost of 10.00; empty when the price is absent or 0 or no cost. */
    static QString marginLine(std::optional<qint64> salePriceCents, std::optional<qint64> costCents);

    /** The name as shown with its presentation (Coca-Cola 600 ml); "—" without a name. */
    static QString displayNamePreview(const QString& name, const QString& presentationValue,
                                      const QString& presentationUnit);
};

/** What the form knows of the default margins at the moment it suggests a price. */
struct PriceSuggestionRules
{
    PricingMethod method = PricingMethod::GrossMargin;
    AutoRoundingConfig rounding;
    SteppedMarginConfig stepped;
    std::optional<double> defaultMarginPercent;

    /**
     * The sale price suggested for @p costCents; nothing without a valid margin, for a cost not above 0 or
     * for a price beyond the entry bound.
     */
    std::optional<qint64> salePriceForCost(std::optional<qint64> costCents) const;
    /** The cost suggested for @p salePriceCents; nothing without a margin or for a price not above 0. */
    std::optional<qint64> costForSalePrice(std::optional<qint64> salePriceCents) const;

private:
    bool knowsAMargin() const { return stepped.enabled || defaultMarginPercent.has_value(); }
};

} // namespace korvel
