#pragma once

#include <memory>

namespace korvel {

class PrinterSettingsController;
class PrinterSettingsRepository;
class Preferences;
class TimedPrintSystem;
class RegisterNameRepository;
class RepositoryRunner;
class ThermalPrinterRepository;

/**
 * Everything around the receipt printer and the register's name, built on first use: the settings over
 * the preferences, the print system (the installed printers and CUPS raw printing, each call with a time
 * limit) and the ticket printing service, the only user of the print system.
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
    ThermalPrinterRepository& thermalPrinter();
    RegisterNameRepository& registerName();

private:
    Preferences& _preferences;
    RepositoryRunner& _runner;
    std::unique_ptr<TimedPrintSystem> _printSystem;
    std::unique_ptr<PrinterSettingsRepository> _settings;
    std::unique_ptr<PrinterSettingsController> _settingsController;
    std::unique_ptr<ThermalPrinterRepository> _thermalPrinter;
    std::unique_ptr<RegisterNameRepository> _registerName;
};

} // namespace korvel
