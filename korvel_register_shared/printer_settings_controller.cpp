/*
 * Holds the printer settings in memory for the screen and passes each change on to the repository.
 * Every setter builds a new state with copyWith(), publishes it through setState(), and then saves
 * only the values it changed.
 */
#include "korvel_register_shared/printer_settings_controller.h"

#include "korvel_register_shared/printer_settings_repository.h"

namespace korvel {

PrinterSettingsController::PrinterSettingsController(PrinterSettingsRepository& repository, QObject* parent)
    : QObject(parent)
    , _repository(repository)
{
    // Emits during construction, before anyone can have connected, so the owner must read state()
    // for the first values.
    setState(_repository.load());
}

void PrinterSettingsController::setEnabled(bool enabled)
{
    setState(_state.copyWith({.enabled = enabled}));
    _repository.setEnabled(enabled);
}

void PrinterSettingsController::setPaperWidth(int paperWidthMm)
{
    if (paperWidthMm != 58 && paperWidthMm != 80)
        return;
    setState(_state.copyWith({.paperWidthMm = paperWidthMm}));
    _repository.setPaperWidth(paperWidthMm);
}

void PrinterSettingsController::setPrinter(const QString& printerId, const QString& printerName)
{
    setState(_state.copyWith({.printerId = printerId, .printerName = printerName}));
    _repository.setPrinter(printerId, printerName);
}

void PrinterSettingsController::setState(const PrinterSettings& state)
{
    // Assigned before the signal, so a slot that calls state() already sees the new values.
    _state = state;
    Q_EMIT stateChanged(_state);
}

} // namespace korvel
