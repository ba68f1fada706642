#pragma once

#include "repositories/tax_settings_repository.h"
#include "services/settings_controller.h"

#include <optional>

namespace korvel {

/** The default tax rate of new products in basis points, or none. */
class TaxSettingsController : public ValueSettingsController<std::optional<int>>
{
public:
    explicit TaxSettingsController(TaxSettingsRepository& repository, QObject* parent = nullptr);
    /** Shows the rate, then saves it; a failed save restores the previous state and rethrows. */
    void setDefaultTaxRateBps(std::optional<int> rateBps);

private:
    TaxSettingsRepository& _repository;
};

} // namespace korvel
