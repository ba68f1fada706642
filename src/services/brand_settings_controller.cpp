/*
 * Saves the logo path, then shows what the repository reads back.
 */
#include "services/brand_settings_controller.h"

namespace korvel {

// The base is built before _repository is bound, so load() goes through the parameter.
BrandSettingsController::BrandSettingsController(BrandSettingsRepository& repository, QObject* parent)
    : ValueSettingsController(repository.load(), parent)
    , _repository(repository)
{ }

void BrandSettingsController::setLogoPath(const QString& path)
{
    _repository.saveLogoPath(path);
    replaceState(_repository.load());
}

} // namespace korvel
