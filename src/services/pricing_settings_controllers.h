#pragma once

#include "repositories/pricing_settings_repository.h"
#include "services/settings_controller.h"

#include <optional>

namespace korvel {

/**
 * The controllers of the pricing settings, each over the shared PricingSettingsRepository. Setters
 * replace the state, then save; a refused save restores the previous state and rethrows (ArgumentError
 * with the refusal's message, or PreferencesError).
 */

/** The default margin percent, or none. */
class PricingSettingsController : public ValueSettingsController<std::optional<double>>
{
public:
    explicit PricingSettingsController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    void setDefaultMarginPercent(std::optional<double> marginPercent);

private:
    PricingSettingsRepository& _repository;
};

class PricingMethodController : public ValueSettingsController<PricingMethod>
{
public:
    explicit PricingMethodController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    void setMethod(PricingMethod method);

private:
    PricingSettingsRepository& _repository;
};

class SteppedMarginConfigController : public ValueSettingsController<SteppedMarginConfig>
{
public:
    explicit SteppedMarginConfigController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    void setConfig(const SteppedMarginConfig& config);

private:
    PricingSettingsRepository& _repository;
};

/** Pesos per US dollar, or none. */
class ExchangeRateController : public ValueSettingsController<std::optional<double>>
{
public:
    explicit ExchangeRateController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    /** A rate that is not a finite number above zero means none (and removes the stored one). */
    void setRate(std::optional<double> pesosPerDollar);

private:
    PricingSettingsRepository& _repository;
};

class AutoRoundingConfigController : public ValueSettingsController<AutoRoundingConfig>
{
public:
    explicit AutoRoundingConfigController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    void setConfig(const AutoRoundingConfig& config);

private:
    PricingSettingsRepository& _repository;
};

class WeightedInventorySettingsController : public ValueSettingsController<WeightedInventorySettings>
{
public:
    explicit WeightedInventorySettingsController(PricingSettingsRepository& repository, QObject* parent = nullptr);
    void setEnabled(bool enabled);
    /** Adds the category when @p selected, removes it otherwise. */
    void toggleCategory(const QString& categoryId, bool selected);

private:
    void setSettings(WeightedInventorySettings settings);

    PricingSettingsRepository& _repository;
};

} // namespace korvel
