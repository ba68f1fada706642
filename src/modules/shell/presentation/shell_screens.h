#pragma once

#include "modules/shell/application/shell_destinations.h"

#include <functional>

class QWidget;

namespace korvel {

class AppServices;

/** What the main window hands to the screens of its tabs. */
struct ShellCallbacks
{
    /** Selects "Gestión" (the selling screen's own F4). */
    std::function<void()> openManagement;
    /** Selects "Ventas" with the focus in its search (after a quote became an open ticket). */
    std::function<void()> openSales;
};

/**
 * The screen of one main-window tab, built by @p kind. A value outside the enumeration gets an empty
 * page rather than no widget.
 */
QWidget* createShellScreen(ShellDestinationKind kind, AppServices& services, const ShellCallbacks& callbacks,
                           QWidget* parent);

} // namespace korvel
