/*
 * Keeps the ticket logo's path under one preferences key, trimmed both when stored and when read,
 * so that a blank value and a missing one give the same result.
 */
#include "repositories/brand_settings_repository.h"

#include "korvel_core_sql/database_file_guard.h"
#include "korvel_register_shared/preferences.h"

namespace korvel {

BrandSettingsRepository::BrandSettingsRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

BrandSettings BrandSettingsRepository::load() const
{
    const QString path = _preferences.stringValue(PreferenceKey::BrandLogoPath).trimmed();
    return {path.isEmpty() ? std::nullopt : std::optional(path)};
}

void BrandSettingsRepository::saveLogoPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    // Runs before either branch, so a refused path leaves the stored one as it was.
    DatabaseFileGuard::check(trimmed);
    if (trimmed.isEmpty())
        _preferences.remove(PreferenceKey::BrandLogoPath);
    else
        _preferences.setString(PreferenceKey::BrandLogoPath, trimmed);
}

} // namespace korvel
