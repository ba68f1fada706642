#pragma once

#include "modules/settings/application/settings_entries.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * The screen a settings entry opens, built by @p kind. A value outside the enumeration gets an empty
 * page rather than no widget.
 */
QWidget* createSettingsScreen(SettingsEntryKind kind, AppServices& services);

/** The editor of the bills and coins of the advanced cash count. */
QWidget* createDenominationSettingsScreen(AppServices& services);

} // namespace korvel
