/*
 * Asks Qt afresh on each call and turns every reported printer into one entry, available unless
 * its state is Error.
 */
#include "services/qt_printer_catalogue.h"

#include <QPrinterInfo>

namespace korvel {

QList<InstalledPrinter> QtPrinterCatalogue::installedPrinters()
{
    QList<InstalledPrinter> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        const QString queue = info.printerName();
        printers.append({queue, queue, info.state() != QPrinter::Error});
    }
    return printers;
}

} // namespace korvel
