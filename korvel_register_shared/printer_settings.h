#pragma once

#include "korvel_errors/korvel_error.h"

#include <QString>
#include <optional>

namespace korvel {

/** How the receipt printer is reached; on this platform always a printer installed in the system. */
enum class PrinterTransport
{
    Usb,
};

/** What copyWith() changes; a member left empty keeps the current value. */
struct PrinterSettingsChanges
{
    std::optional<bool> enabled;
    std::optional<int> paperWidthMm;
    std::optional<QString> printerId;
    std::optional<QString> printerName;
};

/** The receipt printer configuration of this register, read afresh by every print. */
struct PrinterSettings
{
    PrinterTransport transport = PrinterTransport::Usb;
    /** Print a ticket when a sale is confirmed with a ticket. */
    bool enabled = false;
    /** The chosen printer's identifier as the printer catalogue gives it. */
    std::optional<QString> printerId;
    std::optional<QString> printerName;
    /** 58 or 80. */
    int paperWidthMm = 58;

    /** True when a printer has been chosen. */
    bool isConfigured() const { return printerId && !printerId->isEmpty(); }

    /** A copy with the given changes; a printer can be replaced this way but never cleared. */
    PrinterSettings copyWith(const PrinterSettingsChanges& changes) const
    {
        PrinterSettings copy = *this;
        copy.enabled = changes.enabled.value_or(enabled);
        copy.paperWidthMm = changes.paperWidthMm.value_or(paperWidthMm);
        if (changes.printerId)
            copy.printerId = changes.printerId;
        if (changes.printerName)
            copy.printerName = changes.printerName;
        return copy;
    }

    bool operator==(const PrinterSettings&) const = default;
};

/** One printer that can be chosen: its identifier and display name. */
struct PrinterDevice
{
    QString id;
    QString name;

    bool operator==(const PrinterDevice&) const = default;
};

/** A printing failure; its message is shown unchanged. */
class ThermalPrinterException : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/**
 * A print that did not end printed although the printer may have received it (the system had begun it).
 * Its message says so; words that say the print did not happen must not be put before it.
 */
class PrintMayHavePrinted : public ThermalPrinterException
{
public:
    using ThermalPrinterException::ThermalPrinterException;
};

/** Whether the print that failed with @p error may have printed all the same. */
inline bool mayHavePrinted(const std::exception& error)
{
    return dynamic_cast<const PrintMayHavePrinted*>(&error) != nullptr;
}

} // namespace korvel
