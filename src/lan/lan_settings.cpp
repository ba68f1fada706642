/*
 * Fills the struct by position from string preferences: the order here must match the member
 * order, since the secrets are all QString and a swap would still compile.
 */
#include "lan/lan_settings.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

LanSettings LanSettings::read(const Preferences& preferences)
{
    return {{preferences.stringValue(PreferenceKey::LanAeadLabel),
             preferences.stringValue(PreferenceKey::LanPairingLabel),
             preferences.stringValue(PreferenceKey::LanWrapLabel)},
            preferences.stringValue(PreferenceKey::LanSecretInventory),
            preferences.stringValue(PreferenceKey::LanSecretDistribution),
            preferences.stringValue(PreferenceKey::LanSecretRegister)};
}

} // namespace korvel
