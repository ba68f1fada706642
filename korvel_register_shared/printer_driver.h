#pragma once

#include "korvel_register_shared/printer_settings.h"

#include <QByteArray>
#include <QList>

namespace korvel {

class PrinterCatalogue;
class RawPrintService;

/** Lists the printers that can be chosen and sends raw tickets to the chosen one. */
class PrinterDriver
{
public:
    PrinterDriver(PrinterCatalogue& catalogue, RawPrintService& printService);

    /** The available printers, in the system's order. */
    QList<PrinterDevice> discover();

    /**
     * Sends @p bytes as one job named @p jobName to the printer of @p settings, found by identifier or,
     * when the identifier changed, by name; an unavailable printer is still tried. The lookup and the job
     * are one print (PrintUnderWay). Throws ThermalPrinterException when no printer is chosen, none is
     * found or the system refuses the job. Blocks until the system answers: call it off the UI thread.
     */
    void send(const QByteArray& bytes, const PrinterSettings& settings, const QString& jobName);

    /** Throws ThermalPrinterException, asking to choose a printer, when @p settings name none. */
    static void requireChosen(const PrinterSettings& settings);

private:
    /** The queue name of the chosen printer as the catalogue reports it; throws when none is found. */
    QString queueFor(const PrinterSettings& settings);
    /** The raw job; throws when the system refuses it. */
    void sendToQueue(const QString& queue, const QByteArray& bytes, const QString& jobName);

    PrinterCatalogue& _catalogue;
    RawPrintService& _printService;
};

} // namespace korvel
