#pragma once

#include "modules/settings/application/settings_entries.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * The screen a settings entry opens. Screens that are not built yet are placeholders with their title;
 * each screen's own work replaces its line here.
 */
QWidget* createSettingsScreen(SettingsEntryKind kind, AppServices& services);

/** The editor of the bills and coins of the advanced cash count. */
QWidget* createDenominationSettingsScreen(AppServices& services);

} // namespace korvel
