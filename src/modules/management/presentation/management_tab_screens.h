#pragma once

#include "modules/management/application/management_tabs.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * The screen of one inner tab of "Gestión". Screens that are not built yet are placeholders with their
 * title; each screen's own work replaces its line here.
 */
QWidget* createManagementTabScreen(ManagementTab tab, AppServices& services, QWidget* parent);

} // namespace korvel
