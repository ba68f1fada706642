/*
 * Turns a tab kind into a newly built screen. Nothing is cached, so each call creates another
 * widget, and the parent is handed on to its constructor. Most screens need just the services;
 * selling and quotes also receive one callback each, through which they can ask the main window to
 * change tab.
 */
#include "modules/shell/presentation/shell_screens.h"

#include "modules/cash_register/presentation/cash_register_screen.h"
#include "modules/clients/presentation/client_management_screen.h"
#include "modules/devices/presentation/devices_screen.h"
#include "modules/distribution/presentation/distribution_tab_screen.h"
#include "modules/layaways/presentation/layaways_screen.h"
#include "modules/management/presentation/management_screen.h"
#include "modules/medicines/presentation/medicines_screen.h"
#include "modules/quotes/presentation/quotes_screen.h"
#include "modules/receivables/presentation/receivables_screen.h"
#include "modules/reports/presentation/reports_screen.h"
#include "modules/sales/presentation/sales_screen.h"
#include "modules/settings/presentation/settings_hub_screen.h"

#include <QWidget>

namespace korvel {

QWidget* createShellScreen(ShellDestinationKind kind, AppServices& services, const ShellCallbacks& callbacks,
                           QWidget* parent)
{
    using Kind = ShellDestinationKind;
    // Every case returns and there is no default label, so a compiler that warns about unhandled
    // enumerators can point out a kind added without a screen.
    switch (kind) {
    case Kind::Sales:
        return new SalesScreen(services, callbacks.openManagement, parent);
    case Kind::Clients:
        return new ClientManagementScreen(services, parent);
    case Kind::Receivables:
        return new ReceivablesScreen(services, parent);
    case Kind::Layaways:
        return new LayawaysScreen(services, parent);
    case Kind::Management:
        return new ManagementScreen(services, parent);
    case Kind::Medicines:
        return new MedicinesScreen(services, parent);
    case Kind::Settings:
        return new SettingsHubScreen(services, parent);
    case Kind::CashRegister:
        return new CashRegisterScreen(services, parent);
    case Kind::Reports:
        return new ReportsScreen(services, parent);
    case Kind::Devices:
        return new DevicesScreen(services, parent);
    case Kind::Quotes:
        return new QuotesScreen(services, callbacks.openSales, parent);
    case Kind::Distribution:
        // Passes the function's address; nothing is asked at this point.
        return new DistributionTabScreen(services, &askOpenLocation, parent);
    }
    // Reached when the value matches no case, such as an integer cast to the enumeration.
    return new QWidget(parent);
}

} // namespace korvel
