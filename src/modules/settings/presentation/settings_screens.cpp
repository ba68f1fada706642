/*
 * Maps each kind of settings entry to a new screen, passing on the services it needs. The widgets
 * are created without a parent, so the caller takes them over, as the hub does by handing them to
 * a settings page. Nothing is cached: each call builds another screen.
 */
#include "modules/settings/presentation/settings_screens.h"

#include "modules/cash_register/presentation/denomination_settings_screen.h"
#include "modules/clients/presentation/client_management_screen.h"
#include "modules/clients/presentation/membership_plans_screen.h"
#include "modules/printer/presentation/pos_printer_settings_screen.h"
#include "modules/recharges/presentation/recharge_management_screen.h"
#include "modules/settings/presentation/appearance_settings_screen.h"
#include "modules/settings/presentation/backup_screen.h"
#include "modules/settings/presentation/business_settings_screen.h"
#include "modules/settings/presentation/category_management_screen.h"
#include "modules/settings/presentation/multiregister_settings_screen.h"
#include "modules/settings/presentation/product_review_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "modules/users/presentation/owner_activity_screen.h"
#include "modules/users/presentation/user_management_screen.h"
#include "repositories/thermal_printer_repository.h"
#include "services/app_services.h"
#include "services/printing_services.h"

#include <QWidget>

namespace korvel {

namespace {

// Gives the printer screen its controller and two functions, one to find printers and one to print
// a test, so it needs no direct access to the repository.
QWidget* createPrinterSettingsScreen(PrintingServices& printing)
{
    ThermalPrinterRepository& printer = printing.thermalPrinter();
    // Both functions hold the repository by reference, so it must outlive the screen.
    return new PosPrinterSettingsScreen(
        printing.settingsController(), [&printer] { return printer.discoverPrinters(); },
        [&printer] { return printer.printTest(); });
}

} // namespace

QWidget* createSettingsScreen(SettingsEntryKind kind, AppServices& services)
{
    using Kind = SettingsEntryKind;
    switch (kind) {
    case Kind::Business:
        return new BusinessSettingsScreen(services);
    case Kind::Multiregister:
        return new MultiregisterSettingsScreen(services);
    case Kind::Appearance:
        return new AppearanceSettingsScreen(services);
    case Kind::Users:
        // The users screen receives a function instead of a widget, so the activity screen is
        // built only when that function is called. It returns a finished page with its back bar,
        // not yet pushed on any navigator.
        return new UserManagementScreen(services, [&services] {
            return new SettingsPage(new OwnerActivityScreen(services), services.shortcuts());
        });
    case Kind::Recharges:
        return new RechargeManagementScreen(services);
    case Kind::Clients:
        return new ClientManagementScreen(services);
    case Kind::MembershipPlans:
        return new MembershipPlansScreen(services);
    case Kind::ProductReview:
        return new ProductReviewScreen(services);
    case Kind::Categories:
        return new CategoryManagementScreen(services);
    case Kind::Backup:
        return new BackupScreen(services);
    case Kind::Printer:
        return createPrinterSettingsScreen(services.printing());
    }
    // Keeps the result non-null, so callers can put it in a page without a check.
    return new QWidget;
}

QWidget* createDenominationSettingsScreen(AppServices& services)
{
    return new DenominationSettingsScreen(services);
}

} // namespace korvel
