#pragma once

#include "modules/management/application/management_tabs.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * The screen of one inner tab of "Gestión", built by @p tab. A value outside the enumeration gets an
 * empty page rather than no widget.
 */
QWidget* createManagementTabScreen(ManagementTab tab, AppServices& services, QWidget* parent);

} // namespace korvel
