#pragma once

#include <memory>

namespace korvel {

class PrinterCatalogue;
class PrinterDriver;
class PrinterSettingsController;
class PrinterSettingsRepository;
class Preferences;
class RawPrintService;
class RegisterNameRepository;
class RepositoryRunner;
class ThermalPrinterRepository;

/**
 * Everything around the receipt printer and the register's name, built on first use: the settings over
 * the preferences, the installed printers, CUPS raw printing and the ticket printing service.
 * UI thread only.
 */
class PrintingServices
{
public:
    PrintingServices(Preferences& preferences, RepositoryRunner& runner);
    ~PrintingServices();
    PrintingServices(const PrintingServices&) = delete;
    PrintingServices& operator=(const PrintingServices&) = delete;

    PrinterSettingsRepository& settings();
    PrinterSettingsController& settingsController();
    /** Lists printers for the settings screen. */
    PrinterDriver& driver();
    ThermalPrinterRepository& thermalPrinter();
    RegisterNameRepository& registerName();

private:
    Preferences& _preferences;
    RepositoryRunner& _runner;
    std::unique_ptr<PrinterCatalogue> _catalogue;
    std::unique_ptr<RawPrintService> _rawPrint;
    std::unique_ptr<PrinterSettingsRepository> _settings;
    std::unique_ptr<PrinterSettingsController> _settingsController;
    std::unique_ptr<PrinterDriver> _driver;
    std::unique_ptr<ThermalPrinterRepository> _thermalPrinter;
    std::unique_ptr<RegisterNameRepository> _registerName;
};

} // namespace korvel
