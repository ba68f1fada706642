#pragma once

#include "app/app_services.h"

namespace korvel {

/**
 * What main settles before the container exists: the preferences file, this register's identifier
 * (or the one-run fallback, with its debug line) and the installation's factory PIN (empty, with its
 * debug line, when it could not be saved).
 */
AppServices::Setup prepareStartup(const QString& preferencesPath, std::unique_ptr<KorvelDatabase> database);

/** The preferences file in the user's configuration folder. */
QString defaultPreferencesPath();

/**
 * The start-up tasks, each guarded so that a failure only writes its debug line and the next still
 * runs: for now, making sure the default owner exists (not while there is no saved factory PIN).
 */
void runStartupTasks(AppServices& services);

} // namespace korvel
