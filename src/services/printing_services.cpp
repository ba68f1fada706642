#include "services/printing_services.h"

#include "korvel_register_shared/cups_raw_print_service.h"
#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/printer_settings_controller.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "korvel_register_shared/register_name_repository.h"
#include "korvel_register_shared/timed_print_system.h"
#include "repositories/repository_runner.h"
#include "repositories/thermal_printer_repository.h"
#include "services/qt_printer_catalogue.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace korvel {

namespace {

// The window the cashier is looking at, or else the first one shown.
QWidget* noticeWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto shown = std::find_if(windows.begin(), windows.end(), [](QWidget* window) { return window->isVisible(); });
    return shown == windows.end() ? nullptr : *shown;
}

// What the cashier, told that the ticket @p jobName did not print, learns once the print server answers.
QString latePrintNotice(const QString& jobName, TimedPrintSystem::LatePrint what)
{
    if (what == TimedPrintSystem::LatePrint::Printed)
        return QStringLiteral("Sí se imprimió «") + jobName
            + QStringLiteral("»: el servicio de impresión respondió tarde.");
    return QStringLiteral("Puede que «") + jobName
        + QStringLiteral("» sí se haya impreso: el servicio de impresión respondió tarde, cuando ya podía estar "
                         "imprimiéndolo. Revisa la impresora antes de imprimirlo otra vez.");
}

} // namespace

PrintingServices::PrintingServices(Preferences& preferences, RepositoryRunner& runner)
    : _preferences(preferences)
    , _runner(runner)
    , _printSystem(std::make_unique<TimedPrintSystem>(std::make_shared<QtPrinterCatalogue>(),
                                                      std::make_shared<CupsRawPrintService>()))
{
    // The cashier was told the ticket did not print; when the printer had it, or may have had it, before
    // it could be cancelled, the cashier learns it before printing it again.
    _printSystem->setLatePrintReport([](const QString& jobName, TimedPrintSystem::LatePrint what) {
        const QString notice = latePrintNotice(jobName, what);
        QMetaObject::invokeMethod(
            qApp, [notice] { SnackBar::show(noticeWindow(), notice); }, Qt::QueuedConnection);
    });
}

// The printing service goes first: it waits for the prints under way, which use the print system.
PrintingServices::~PrintingServices()
{
    _thermalPrinter.reset();
}

PrinterSettingsRepository& PrintingServices::settings()
{
    if (!_settings)
        _settings = std::make_unique<PrinterSettingsRepository>(_preferences);
    return *_settings;
}

PrinterSettingsController& PrintingServices::settingsController()
{
    if (!_settingsController)
        _settingsController = std::make_unique<PrinterSettingsController>(settings());
    return *_settingsController;
}

ThermalPrinterRepository& PrintingServices::thermalPrinter()
{
    if (!_thermalPrinter) {
        auto readSale = [runner = &_runner](const QString& saleId) {
            return runner->run([saleId](Repositories& r) { return ThermalPrinterRepository::readSale(r, saleId); })
                .future();
        };
        auto logoPath = [preferences = &_preferences]() -> std::optional<QString> {
            if (!preferences->contains(PreferenceKey::BrandLogoPath))
                return std::nullopt;
            return preferences->stringValue(PreferenceKey::BrandLogoPath);
        };
        _thermalPrinter = std::make_unique<ThermalPrinterRepository>(settings(), std::move(readSale),
                                                                     std::move(logoPath), *_printSystem, *_printSystem);
    }
    return *_thermalPrinter;
}

RegisterNameRepository& PrintingServices::registerName()
{
    if (!_registerName)
        _registerName = std::make_unique<RegisterNameRepository>(_preferences);
    return *_registerName;
}

} // namespace korvel
