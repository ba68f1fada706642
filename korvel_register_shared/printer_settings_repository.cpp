/*
 * Maps the printer settings to four separate keys of the preferences store, one read or write per
 * value. Nothing is cached here: load() builds a fresh value on each call, and the setters write
 * straight through.
 */
#include "korvel_register_shared/printer_settings_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

namespace {

// Keeps a key that was never stored apart from one stored blank: the first gives nothing, the
// second an empty string.
std::optional<QString> storedText(const Preferences& preferences, PreferenceKey key)
{
    return preferences.contains(key) ? std::optional<QString>(preferences.stringValue(key)) : std::nullopt;
}

} // namespace

PrinterSettingsRepository::PrinterSettingsRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

PrinterSettings PrinterSettingsRepository::load() const
{
    PrinterSettings settings;
    settings.enabled = _preferences.boolValue(PreferenceKey::PrintingEnabled);
    // Read through storedText() so that a missing identifier stays absent instead of becoming
    // text.
    settings.printerId = storedText(_preferences, PreferenceKey::PrinterId);
    settings.printerName = storedText(_preferences, PreferenceKey::PrinterName);
    settings.paperWidthMm = _preferences.intValue(PreferenceKey::PrinterPaperWidth);
    return settings;
}

void PrinterSettingsRepository::setEnabled(bool enabled)
{
    _preferences.setBool(PreferenceKey::PrintingEnabled, enabled);
}

void PrinterSettingsRepository::setPaperWidth(int paperWidthMm)
{
    _preferences.setInt(PreferenceKey::PrinterPaperWidth, paperWidthMm);
}

void PrinterSettingsRepository::setPrinter(const QString& printerId, const QString& printerName)
{
    // Two separate writes: if this one throws, the name is not touched.
    _preferences.setString(PreferenceKey::PrinterId, printerId);
    _preferences.setString(PreferenceKey::PrinterName, printerName);
}

} // namespace korvel
