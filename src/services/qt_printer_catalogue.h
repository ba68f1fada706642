#pragma once

#include "korvel_register_shared/printer_catalogue.h"

namespace korvel {

/**
 * The printers installed in the system as Qt's print support reports them (the CUPS queues on this
 * platform). Identifier and name are both the queue name, which the raw print service takes. A printer
 * in an error state is unavailable. UI thread only.
 */
class QtPrinterCatalogue : public PrinterCatalogue
{
public:
    QList<InstalledPrinter> installedPrinters() override;
};

} // namespace korvel
