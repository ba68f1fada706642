#pragma once

#include "korvel_register_shared/pricing_method.h"

#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

/**
 * False when the margin percent is not finite or below 0, when it does not fit the basis points prices are
 * worked out in, and under gross margin also when it reaches 100 % once taken to whole basis points
 * (99.995 is 100.00 % and would give back the cost). The one test of a margin that every screen and
 * repository uses.
 */
bool isValidMarginPercent(PricingMethod method, double marginPercent);

/** The refusal text of an invalid margin under @p method. */
QString invalidMarginMessage(PricingMethod method);

/** Throws ArgumentError with invalidMarginMessage(method) unless the margin is valid. */
void requireValidMarginPercent(PricingMethod method, double marginPercent);

/** The two cash rounding switches. */
struct AutoRoundingConfig
{
    /** Round suggested and form-computed sale prices. */
    bool enabled = true;
    /** Round the amount to charge of tickets, sales and quotes. */
    bool salesEnabled = true;

    AutoRoundingConfig copyWith(std::optional<bool> newEnabled, std::optional<bool> newSalesEnabled = {}) const
    {
        return {newEnabled.value_or(enabled), newSalesEnabled.value_or(salesEnabled)};
    }
    bool operator==(const AutoRoundingConfig&) const = default;
};

/** The tiered default margin: one margin for costs below a limit in pesos, another from it on. */
struct SteppedMarginConfig
{
    bool enabled = false;
    /** The limit in pesos (not cents). */
    double thresholdAmount = 50;
    double marginBelowPercent = 30;
    double marginAbovePercent = 20;

    /** The limit in cents, rounded half away from zero. */
    qint64 thresholdCents() const;
    /** True when the limit is finite and at least 0 and both margins are valid for @p method. */
    bool isValidFor(PricingMethod method) const;
    /** The margin for a product of this cost; @p fallbackMarginPercent when the rule is off. */
    double resolveMarginForCost(qint64 costCents, double fallbackMarginPercent) const;
    /**
     * The margin for a product sold at this price whose cost is to be derived: the margin below when the
     * cost derived under either margin is below the limit, else the margin above.
     */
    double resolveMarginForSale(qint64 salePriceCents, PricingMethod method, double fallbackMarginPercent) const;

    bool operator==(const SteppedMarginConfig&) const = default;
};

/** Where received goods take the weighted average cost. */
struct WeightedInventorySettings
{
    bool enabled = false;
    /** Ids of the categories whose products take it. */
    QSet<QString> categoryIds;

    WeightedInventorySettings copyWith(std::optional<QSet<QString>> newCategoryIds,
                                       std::optional<bool> newEnabled = {}) const
    {
        return {newEnabled.value_or(enabled), newCategoryIds.value_or(categoryIds)};
    }
    /** True when enabled and the category is given and listed. */
    bool appliesTo(const std::optional<QString>& categoryId) const;

    bool operator==(const WeightedInventorySettings&) const = default;
};

/**
 * The amount a ticket charges: subtotal − discount clamped to 0..subtotal, cash-rounded when
 * salesEnabled is on and the amount is at least 1 cent. Throws ArgumentError for a negative subtotal.
 */
qint64 payableTotalCents(qint64 subtotalCents, qint64 discountCents, const AutoRoundingConfig& rounding);

/**
 * A sale price as it is stored and suggested: cash-rounded when rounding.enabled is on and the price is above
 * 0. Where rounding down would leave it below @p costCents, or at nothing, it goes up to the next 50 centavos
 * instead, so a rounded price never sells under its cost nor turns free (cost 23, price 30 gives 50).
 */
qint64 roundedSalePriceCents(qint64 priceCents, std::optional<qint64> costCents, const AutoRoundingConfig& rounding);

/**
 * The sale price suggested for a cost: Money::suggestedPriceForMargin, then roundedSalePriceCents, so never
 * below the cost. Throws ArgumentError (the method's message) for an invalid margin, and EntryBounds' refusal
 * for a price beyond the largest amount that may be entered.
 */
qint64 suggestedSalePriceForCost(qint64 costCents, PricingMethod method, double marginPercent,
                                 const AutoRoundingConfig& rounding);

/**
 * suggestedSalePriceForCost when the margin is valid and the price is an amount EntryBounds accepts;
 * nothing otherwise. Never throws: for what a screen suggests or previews while the value is typed.
 */
std::optional<qint64> acceptedSalePriceForCost(qint64 costCents, PricingMethod method, double marginPercent,
                                               const AutoRoundingConfig& rounding);

/**
 * The cost after receiving @p incomingQuantity at @p incomingCostCents onto @p currentQuantity at
 * @p currentCostCents: the weighted average, or the incoming cost when there is no stock on hand, no
 * current cost or no total quantity.
 */
qint64 weightedCostPriceCents(std::optional<qint64> currentCostCents, qint64 incomingCostCents, double currentQuantity,
                              double incomingQuantity);

} // namespace korvel
