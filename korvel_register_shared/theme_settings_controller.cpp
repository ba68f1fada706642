/*
 * Holds the current appearance and sends both setters through update(), each replacing one half of
 * the pair and keeping the other.
 */
#include "korvel_register_shared/theme_settings_controller.h"

#include "korvel_errors/korvel_error.h"

#include <QDebug>

namespace korvel {

// _settings loads from the member _repository, since the parameter has been moved from by then;
// _repository must therefore stay declared before it.
ThemeSettingsController::ThemeSettingsController(ThemeSettingsRepository repository, QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository))
    , _settings(_repository.load())
{ }

void ThemeSettingsController::setAccent(KorvelThemeAccent accent)
{
    update({accent, _settings.visualMode});
}

void ThemeSettingsController::setVisualMode(KorvelVisualMode mode)
{
    update({_settings.accent, mode});
}

void ThemeSettingsController::update(const ThemeSettings& settings)
{
    _settings = settings;
    Q_EMIT changed(_settings);
    try {
        _repository.save(_settings);
    } catch (const KorvelError& error) {
        qDebug().noquote() << QStringLiteral("No se pudo guardar la apariencia: ") + error.message();
    }
}

} // namespace korvel
