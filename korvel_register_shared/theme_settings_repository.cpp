/*
 * Translates the appearance choice to and from two separately stored names.
 */
#include "korvel_register_shared/theme_settings_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

ThemeSettingsRepository::ThemeSettingsRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

ThemeSettings ThemeSettingsRepository::load() const
{
    const ThemeSettings defaults;
    // Each half falls back on its own: an unknown accent name with "light" stored gives classic
    // and light.
    return {
        themeAccentFromName(_preferences.stringValue(PreferenceKey::ThemeAccent)).value_or(defaults.accent),
        visualModeFromName(_preferences.stringValue(PreferenceKey::VisualMode)).value_or(defaults.visualMode),
    };
}

void ThemeSettingsRepository::save(const ThemeSettings& settings)
{
    // If this write throws, the mode is left unwritten.
    _preferences.setString(PreferenceKey::ThemeAccent, themeAccentName(settings.accent));
    _preferences.setString(PreferenceKey::VisualMode, visualModeName(settings.visualMode));
}

} // namespace korvel
