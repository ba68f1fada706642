#pragma once

#include "korvel_register_shared/pricing_rules.h"

#include <optional>

namespace korvel {

class Preferences;
enum class PreferenceKey;

/**
 * The pricing settings in the preferences store: method, default and tiered margins, exchange rate,
 * rounding switches and weighted-cost categories. Loads never fail on a bad or missing value: each
 * falls back to its default (numbers that are not finite count as missing). Saves throw ArgumentError
 * for values the stored method refuses and PreferencesError when the file cannot be written.
 * Holds nothing but the store, so several instances see the same values.
 */
class PricingSettingsRepository
{
public:
    explicit PricingSettingsRepository(Preferences& preferences);

    PricingMethod loadPricingMethod() const;
    void savePricingMethod(PricingMethod method);

    /** The default margin, only when valid for the stored method. */
    std::optional<double> loadDefaultMarginPercent() const;
    /** Nothing removes it; a margin the stored method refuses throws ArgumentError and writes nothing. */
    void saveDefaultMarginPercent(std::optional<double> marginPercent);

    /** The tiered rule; values invalid for the stored method read as the default rule, switched off. */
    SteppedMarginConfig loadSteppedMarginConfig() const;
    /** Throws ArgumentError "La regla escalonada contiene valores inválidos" for an invalid rule. */
    void saveSteppedMarginConfig(const SteppedMarginConfig& config);

    /** Pesos per US dollar, only when above zero. */
    std::optional<double> loadExchangeRate() const;
    /** Stores a finite rate above zero; anything else removes the stored rate. */
    void saveExchangeRate(std::optional<double> pesosPerDollar);

    AutoRoundingConfig loadAutoRoundingConfig() const;
    void saveAutoRoundingConfig(const AutoRoundingConfig& config);

    WeightedInventorySettings loadWeightedInventorySettings() const;
    /** Stores the category ids sorted. */
    void saveWeightedInventorySettings(const WeightedInventorySettings& settings);

private:
    std::optional<double> storedReal(PreferenceKey key) const;

    Preferences& _preferences;
};

} // namespace korvel
