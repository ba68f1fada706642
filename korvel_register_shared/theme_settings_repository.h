#pragma once

#include "korvel_register_shared/theme_settings.h"

namespace korvel {

class Preferences;

/**
 * The appearance choice in the preferences store, under "korvel_theme_accent" and
 * "korvel_visual_mode". Holds nothing of its own; use it on the preferences' thread.
 */
class ThemeSettingsRepository
{
public:
    explicit ThemeSettingsRepository(Preferences& preferences);

    /** The stored choice; a missing or unknown name (matched exactly) gives classic / dark. */
    ThemeSettings load() const;
    /** Writes the accent, then the mode. Throws PreferencesError when the store cannot be written. */
    void save(const ThemeSettings& settings);

private:
    Preferences& _preferences;
};

} // namespace korvel
