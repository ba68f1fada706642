#pragma once

#include "korvel_register_shared/printer_settings.h"

namespace korvel {

class Preferences;

/**
 * The printer settings in the preferences store: "korvel_printing_enabled", "korvel_printer_id",
 * "korvel_printer_name" and "korvel_printer_paper_width". Writes throw PreferencesError when the file
 * cannot be written. UI thread only (as Preferences).
 */
class PrinterSettingsRepository
{
public:
    explicit PrinterSettingsRepository(Preferences& preferences);

    /** The stored settings, each missing key at its default (disabled, no printer, 58 mm). */
    PrinterSettings load() const;
    void setEnabled(bool enabled);
    void setPaperWidth(int paperWidthMm);
    /** Writes the identifier, then the name. */
    void setPrinter(const QString& printerId, const QString& printerName);

private:
    Preferences& _preferences;
};

} // namespace korvel
