/*
 * Keeps one optional integer in a preferences store, where a missing key stands for no rate, so a
 * stored 0 remains a real rate of zero.
 */
#include "repositories/tax_settings_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

TaxSettingsRepository::TaxSettingsRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

std::optional<int> TaxSettingsRepository::loadDefaultTaxRateBps() const
{
    // Asked first, since a plain int cannot say "unset".
    if (!_preferences.contains(PreferenceKey::DefaultTaxRateBps))
        return std::nullopt;
    return _preferences.intValue(PreferenceKey::DefaultTaxRateBps);
}

void TaxSettingsRepository::saveDefaultTaxRateBps(std::optional<int> rateBps)
{
    if (rateBps)
        _preferences.setInt(PreferenceKey::DefaultTaxRateBps, *rateBps);
    else
        _preferences.remove(PreferenceKey::DefaultTaxRateBps);
}

} // namespace korvel
