#pragma once

#include "korvel_register_shared/printer_settings.h"

#include <QObject>

namespace korvel {

class PrinterSettingsRepository;

/**
 * The printer settings as the settings screen sees them. Each change updates the state (and emits
 * stateChanged) before it is saved, so the screen follows at once; a save that fails throws
 * PreferencesError after the state changed.
 */
class PrinterSettingsController : public QObject
{
    Q_OBJECT

public:
    /** Starts from the defaults and then takes the stored settings. */
    explicit PrinterSettingsController(PrinterSettingsRepository& repository, QObject* parent = nullptr);

    const PrinterSettings& state() const { return _state; }

    void setEnabled(bool enabled);
    /** Only 58 and 80 are taken; any other width changes and saves nothing. */
    void setPaperWidth(int paperWidthMm);
    void setPrinter(const QString& printerId, const QString& printerName);

Q_SIGNALS:
    void stateChanged(const korvel::PrinterSettings& state);

private:
    void setState(const PrinterSettings& state);

    PrinterSettingsRepository& _repository;
    PrinterSettings _state;
};

} // namespace korvel
