#pragma once

#include "korvel_lan_bridge/korvel_lan_labels.h"

#include <QString>

namespace korvel {

class Preferences;

/**
 * What the installer sets for the local network: the three shared labels and the pre-shared secrets
 * of the companion apps. Read from the preferences; never written, logged or shown by the application.
 */
struct LanSettings
{
    KorvelLanLabels labels;
    QString inventorySecret;
    QString distributionSecret;
    QString registerSecret;

    static LanSettings read(const Preferences& preferences);
};

} // namespace korvel
