#pragma once

#include "modules/shell/application/shell_access.h"

#include <QString>
#include <vector>

namespace korvel {

/** The screens the main window can show in its tabs. */
enum class ShellDestinationKind
{
    Sales,
    Clients,
    Receivables,
    Layaways,
    Management,
    Medicines,
    Settings,
    CashRegister,
    Reports,
    Devices,
    Quotes,
    Distribution,
};

/** One tab of the main window as the current user and modules allow it. */
struct ShellDestination
{
    ShellDestinationKind kind;
    QString label;
    /** The key that selects the tab from anywhere in the window ("F1", "F4", "Ctrl+R") or empty. */
    QString keyHint;
    /** A disabled tab is shown but does nothing when pressed. */
    bool enabled = true;
    /** Shown at the right end of the bar as an icon-only button. */
    bool trailing = false;

    bool operator==(const ShellDestination&) const = default;
};

/** The tabs in bar order; a tab whose condition fails is left out, so later positions move up. */
std::vector<ShellDestination> shellDestinations(const ShellAccess& access);

/** The position of the tab labelled @p label, or @p fallback when there is none. */
int destinationIndex(const std::vector<ShellDestination>& destinations, QStringView label, int fallback);

} // namespace korvel
