/*
 * Connects each pricing setting to the shared repository in the same way: the constructor loads
 * the initial value into the ValueSettingsController base, and the setter gives setThenSave the
 * new value with a lambda that writes it. The exchange rate is checked before it becomes the
 * state. The weighted-inventory setters build the next settings from the current ones.
 */
#include "services/pricing_settings_controllers.h"

#include <cmath>

namespace korvel {

// The base is initialised before _repository, so the first load goes through the parameter. The
// repository is kept by reference and must outlive the controller.
PricingSettingsController::PricingSettingsController(PricingSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadDefaultMarginPercent(), parent)
    , _repository(repository)
{ }

void PricingSettingsController::setDefaultMarginPercent(std::optional<double> marginPercent)
{
    // The lambda refers to the argument of this call, so it has to run before the setter returns.
    setThenSave(marginPercent, [&] { _repository.saveDefaultMarginPercent(marginPercent); });
}

PricingMethodController::PricingMethodController(PricingSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadPricingMethod(), parent)
    , _repository(repository)
{ }

void PricingMethodController::setMethod(PricingMethod method)
{
    setThenSave(method, [&] { _repository.savePricingMethod(method); });
}

SteppedMarginConfigController::SteppedMarginConfigController(PricingSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadSteppedMarginConfig(), parent)
    , _repository(repository)
{ }

void SteppedMarginConfigController::setConfig(const SteppedMarginConfig& config)
{
    setThenSave(config, [&] { _repository.saveSteppedMarginConfig(config); });
}

ExchangeRateController::ExchangeRateController(PricingSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadExchangeRate(), parent)
    , _repository(repository)
{ }

void ExchangeRateController::setRate(std::optional<double> pesosPerDollar)
{
    // The null test comes first because the dereferences depend on it. A rate of 17.5 is kept; 0,
    // -3, NaN and infinity are not usable.
    const bool usable = pesosPerDollar && std::isfinite(*pesosPerDollar) && *pesosPerDollar > 0;
    // State and save get different values: for 0 the state holds none, while the repository is
    // handed the 0 itself.
    setThenSave(usable ? pesosPerDollar : std::nullopt, [&] { _repository.saveExchangeRate(pesosPerDollar); });
}

AutoRoundingConfigController::AutoRoundingConfigController(PricingSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadAutoRoundingConfig(), parent)
    , _repository(repository)
{ }

void AutoRoundingConfigController::setConfig(const AutoRoundingConfig& config)
{
    setThenSave(config, [&] { _repository.saveAutoRoundingConfig(config); });
}

WeightedInventorySettingsController::WeightedInventorySettingsController(PricingSettingsRepository& repository,
                                                                         QObject* parent)
    : ValueSettingsController(repository.loadWeightedInventorySettings(), parent)
    , _repository(repository)
{ }

void WeightedInventorySettingsController::setSettings(WeightedInventorySettings settings)
{
    setThenSave(settings, [&] { _repository.saveWeightedInventorySettings(settings); });
}

void WeightedInventorySettingsController::setEnabled(bool enabled)
{
    // The empty first argument leaves the category set as it is.
    setSettings(state().copyWith(std::nullopt, enabled));
}

void WeightedInventorySettingsController::toggleCategory(const QString& categoryId, bool selected)
{
    // Edits a copy of the set, so the state changes only through setSettings.
    QSet<QString> ids = state().categoryIds;
    if (selected)
        ids.insert(categoryId);
    else
        ids.remove(categoryId);
    setSettings(state().copyWith(ids));
}

} // namespace korvel
