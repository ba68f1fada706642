#pragma once

#include "core/utils/clock.h"

#include <QString>
#include <functional>

namespace korvel {

class KorvelDatabase;

/** What the application hands to the repositories when it builds them. */
struct RepositoryContext
{
    KorvelDatabase& database;
    /** This device's identifier, as stored in the preferences. */
    QString deviceId;
    /**
     * Gives the installation's factory PIN (a setting, never built in). Unset, the repositories that need
     * it refuse to create users.
     */
    std::function<QString()> factoryPin;
    /** Where the current time comes from; tests move it. */
    Clock clock;
    /** Folder of the key file that protects LAN device keys; the application data folder when empty. */
    QString secretKeyFolder;
};

} // namespace korvel
