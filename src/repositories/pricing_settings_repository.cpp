/*
 * Translates between the pricing types and single keys of the preferences store. Loads read the
 * store anew on each call and check the numbers they find before handing them on; saves refuse,
 * write or remove. The stored pricing method ties the rest together: the default margin and the
 * tiered rule are both judged by the method in force at the moment of the call. A margin that is
 * valid only under a new method can therefore be saved only after that method.
 */
#include "repositories/pricing_settings_repository.h"

#include "korvel_register_shared/preferences.h"

#include <cmath>

namespace korvel {

namespace {

using Key = PreferenceKey;

} // namespace

PricingSettingsRepository::PricingSettingsRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

std::optional<double> PricingSettingsRepository::storedReal(PreferenceKey key) const
{
    // The key is tested first because doubleValue() alone cannot tell the caller that nothing was
    // stored.
    if (!_preferences.contains(key))
        return std::nullopt;
    const double value = _preferences.doubleValue(key);
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

PricingMethod PricingSettingsRepository::loadPricingMethod() const
{
    // An absent key is passed on as nullopt, so the choice of the fallback method stays in
    // pricingMethodFromStorage().
    return pricingMethodFromStorage(_preferences.contains(Key::PricingMethod)
                                        ? std::optional(_preferences.stringValue(Key::PricingMethod))
                                        : std::nullopt);
}

void PricingSettingsRepository::savePricingMethod(PricingMethod method)
{
    // The margin and the tiered rule stay stored as they are. If the new method refuses them,
    // their loads give the fallback until a method that accepts them is saved again.
    _preferences.setString(Key::PricingMethod, pricingMethodStorageValue(method));
}

std::optional<double> PricingSettingsRepository::loadDefaultMarginPercent() const
{
    const std::optional<double> margin = storedReal(Key::DefaultMarginPercent);
    if (!margin || !isValidMarginPercent(loadPricingMethod(), *margin))
        return std::nullopt;
    return margin;
}

void PricingSettingsRepository::saveDefaultMarginPercent(std::optional<double> marginPercent)
{
    if (!marginPercent) {
        _preferences.remove(Key::DefaultMarginPercent);
        return;
    }
    // Checked before the write, so a refused margin leaves the earlier one in place. An absent
    // margin never gets here: it removes the key above, whatever the method.
    requireValidMarginPercent(loadPricingMethod(), *marginPercent);
    _preferences.setDouble(Key::DefaultMarginPercent, *marginPercent);
}

SteppedMarginConfig PricingSettingsRepository::loadSteppedMarginConfig() const
{
    // Read as stored (an infinity included): the validity test below decides, for all four together.
    const SteppedMarginConfig defaults;
    const SteppedMarginConfig stored {
        _preferences.boolValue(Key::SteppedMarginEnabled),
        _preferences.doubleValue(Key::SteppedThresholdAmount),
        _preferences.doubleValue(Key::SteppedBelowMarginPercent),
        _preferences.doubleValue(Key::SteppedAboveMarginPercent),
    };
    return stored.isValidFor(loadPricingMethod()) ? stored : defaults;
}

void PricingSettingsRepository::saveSteppedMarginConfig(const SteppedMarginConfig& config)
{
    // The rule is tested as a whole before the first of the four writes, so a refused rule changes
    // none of them.
    if (!config.isValidFor(loadPricingMethod()))
        throw ArgumentError(QStringLiteral("La regla escalonada contiene valores inválidos"));
    _preferences.setBool(Key::SteppedMarginEnabled, config.enabled);
    _preferences.setDouble(Key::SteppedThresholdAmount, config.thresholdAmount);
    _preferences.setDouble(Key::SteppedBelowMarginPercent, config.marginBelowPercent);
    _preferences.setDouble(Key::SteppedAboveMarginPercent, config.marginAbovePercent);
}

std::optional<double> PricingSettingsRepository::loadExchangeRate() const
{
    const std::optional<double> rate = storedReal(Key::ExchangeRateMxnPerUsd);
    return rate && *rate > 0 ? rate : std::nullopt;
}

void PricingSettingsRepository::saveExchangeRate(std::optional<double> pesosPerDollar)
{
    // NaN fails both tests and infinity fails the first, so neither can be stored as a rate.
    if (pesosPerDollar && std::isfinite(*pesosPerDollar) && *pesosPerDollar > 0)
        _preferences.setDouble(Key::ExchangeRateMxnPerUsd, *pesosPerDollar);
    else
        _preferences.remove(Key::ExchangeRateMxnPerUsd);
}

AutoRoundingConfig PricingSettingsRepository::loadAutoRoundingConfig() const
{
    return {_preferences.boolValue(Key::AutoRoundingEnabled), _preferences.boolValue(Key::AutoRoundingSalesEnabled)};
}

void PricingSettingsRepository::saveAutoRoundingConfig(const AutoRoundingConfig& config)
{
    _preferences.setBool(Key::AutoRoundingEnabled, config.enabled);
    _preferences.setBool(Key::AutoRoundingSalesEnabled, config.salesEnabled);
}

WeightedInventorySettings PricingSettingsRepository::loadWeightedInventorySettings() const
{
    const QStringList ids = _preferences.stringListValue(Key::WeightedInventoryCategoryIds);
    return {_preferences.boolValue(Key::WeightedInventoryEnabled), QSet<QString>(ids.begin(), ids.end())};
}

void PricingSettingsRepository::saveWeightedInventorySettings(const WeightedInventorySettings& settings)
{
    QStringList ids(settings.categoryIds.begin(), settings.categoryIds.end());
    // A QSet has no fixed order; sorting makes the same set of categories give the same stored
    // list on each save.
    ids.sort();
    _preferences.setBool(Key::WeightedInventoryEnabled, settings.enabled);
    _preferences.setStringList(Key::WeightedInventoryCategoryIds, ids);
}

} // namespace korvel
