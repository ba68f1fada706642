#pragma once

#include "korvel_register_shared/theme_settings.h"
#include "korvel_register_shared/theme_settings_repository.h"

#include <QObject>

namespace korvel {

/**
 * The appearance choice of this run. It starts as classic / dark and takes the stored choice when
 * the repository has loaded it. A change takes effect at once (changed() is emitted) and is saved
 * right after; a failed save keeps the choice for this run and writes a "No se pudo" debug line.
 */
class ThemeSettingsController : public QObject
{
    Q_OBJECT

public:
    explicit ThemeSettingsController(ThemeSettingsRepository repository, QObject* parent = nullptr);

    const ThemeSettings& settings() const { return _settings; }

    void setAccent(KorvelThemeAccent accent);
    void setVisualMode(KorvelVisualMode mode);

Q_SIGNALS:
    void changed(const korvel::ThemeSettings& settings);

private:
    void update(const ThemeSettings& settings);

    ThemeSettingsRepository _repository;
    ThemeSettings _settings;
};

} // namespace korvel
