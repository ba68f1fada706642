#pragma once

#include "korvel_clock/clock.h"
#include "repositories/acting_party.h"

#include <QString>
#include <functional>

namespace korvel {

class KorvelDatabase;

/**
 * What the application hands to the repositories when it builds them. Repositories keep a reference
 * to the one context that Repositories owns, so the acting party set for a call is the one they read.
 */
struct RepositoryContext
{
    KorvelDatabase& database;
    /**
     * Gives the installation's factory PIN (a setting, never built in). Unset, the repositories that need
     * it refuse to create users.
     */
    std::function<QString()> factoryPin;
    /** Where the current time comes from; tests move it. */
    Clock clock;
    /**
     * Who does the current call and on which register. RepositoryRunner sets it for each submitted call;
     * tests set it with Repositories::setActing().
     */
    ActingParty acting;
    /** Folder of the key file that protects LAN device keys; the application data folder when empty. */
    QString secretKeyFolder;
};

} // namespace korvel
