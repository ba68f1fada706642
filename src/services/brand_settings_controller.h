#pragma once

#include "repositories/brand_settings_repository.h"
#include "services/settings_controller.h"

namespace korvel {

/** The ticket logo setting. Unlike the others it saves first and then shows what was stored. */
class BrandSettingsController : public ValueSettingsController<BrandSettings>
{
public:
    explicit BrandSettingsController(BrandSettingsRepository& repository, QObject* parent = nullptr);
    /** Stores the trimmed path (blank removes it) and reloads; a failed save changes nothing and rethrows. */
    void setLogoPath(const QString& path);

private:
    BrandSettingsRepository& _repository;
};

} // namespace korvel
