/*
 * Loads the default tax rate when created and sends each change through setThenSave(), which shows
 * it before the repository stores it.
 */
#include "services/tax_settings_controller.h"

namespace korvel {

TaxSettingsController::TaxSettingsController(TaxSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.loadDefaultTaxRateBps(), parent)
    , _repository(repository)
{ }

void TaxSettingsController::setDefaultTaxRateBps(std::optional<int> rateBps)
{
    setThenSave(rateBps, [&] { _repository.saveDefaultTaxRateBps(rateBps); });
}

} // namespace korvel
