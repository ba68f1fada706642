/*
 * Turns the catalogue's printers into a list to choose from, and sends raw bytes to the chosen
 * one. A send first resolves the saved settings to a queue name through a fresh catalogue listing,
 * then hands the job to the print service and turns any answer but success into an exception.
 */
#include "korvel_register_shared/printer_driver.h"

#include "korvel_register_shared/print_under_way.h"
#include "korvel_register_shared/printer_catalogue.h"
#include "korvel_register_shared/raw_print_service.h"

#include <algorithm>

namespace korvel {

PrinterDriver::PrinterDriver(PrinterCatalogue& catalogue, RawPrintService& printService)
    : _catalogue(catalogue)
    , _printService(printService)
{ }

QList<PrinterDevice> PrinterDriver::discover()
{
    QList<PrinterDevice> devices;
    for (const InstalledPrinter& printer : _catalogue.installedPrinters()) {
        if (printer.available)
            devices.append({printer.id, printer.name});
    }
    return devices;
}

void PrinterDriver::send(const QByteArray& bytes, const PrinterSettings& settings, const QString& jobName)
{
    // Must be a named local made before the lookup: it has to live until the job call returns, so
    // that both calls count from the same start.
    const PrintUnderWay print;
    sendToQueue(queueFor(settings), bytes, jobName);
}

void PrinterDriver::requireChosen(const PrinterSettings& settings)
{
    if (!settings.isConfigured())
        throw ThermalPrinterException(QStringLiteral("Selecciona una impresora en Configuración > Impresora."));
}

QString PrinterDriver::queueFor(const PrinterSettings& settings)
{
    requireChosen(settings);
    // Availability is not checked: a saved printer that reports an error may still take the job.
    const QList<InstalledPrinter> printers = _catalogue.installedPrinters();
    const auto found = std::find_if(printers.begin(), printers.end(), [&](const InstalledPrinter& printer) {
        return printer.id == *settings.printerId || (settings.printerName && printer.name == *settings.printerName);
    });
    if (found == printers.end())
        throw ThermalPrinterException(QStringLiteral("La impresora USB no está disponible."));
    // The name as listed now, not the saved one, so a printer found by its identifier still prints
    // after being renamed.
    return found->name;
}

void PrinterDriver::sendToQueue(const QString& queue, const QByteArray& bytes, const QString& jobName)
{
    const QString answer = _printService.printRaw(queue, jobName, bytes);
    // Tested before the general failure, because this answer also differs from ok() and would
    // otherwise be reported as a print that did not happen.
    if (answer == RawPrintService::mayHavePrintedCause())
        throw PrintMayHavePrinted(QStringLiteral("Puede que se haya impreso: ") + answer + QStringLiteral("."));
    if (answer != RawPrintService::ok())
        throw ThermalPrinterException(QStringLiteral("El sistema no pudo imprimir (") + answer + QStringLiteral(")."));
}

} // namespace korvel
