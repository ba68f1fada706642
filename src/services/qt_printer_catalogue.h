#pragma once

#include "korvel_register_shared/printer_catalogue.h"

namespace korvel {

/**
 * The printers installed in the system as Qt's print support reports them (the CUPS queues on this
 * platform). Identifier and name are both the queue name, which the raw print service takes. A printer
 * in an error state is unavailable. May wait a minute on a print server that stops answering: ask it
 * through TimedPrintSystem, never on the UI thread.
 */
class QtPrinterCatalogue : public PrinterCatalogue
{
public:
    QList<InstalledPrinter> installedPrinters() override;
};

} // namespace korvel
