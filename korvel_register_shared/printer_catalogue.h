#pragma once

#include <QList>
#include <QString>

namespace korvel {

/** One printer installed in the system, as the catalogue reports it. */
struct InstalledPrinter
{
    /** Stable between listing and sending. */
    QString id;
    /** The name the raw print service takes. */
    QString name;
    /** False when the system reports the printer in an error state. */
    bool available = true;

    bool operator==(const InstalledPrinter&) const = default;
};

/** The printers installed in the system, in the system's order. */
class PrinterCatalogue
{
public:
    virtual ~PrinterCatalogue() = default;
    virtual QList<InstalledPrinter> installedPrinters() = 0;
};

} // namespace korvel
