#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace korvel {

/** The accent colour of the installation, stored by its declared name. */
enum class KorvelThemeAccent
{
    classic,
    purple,
    green,
    pink,
    orange,
};

/** Dark, light, or whatever the operating system uses; stored by its declared name. */
enum class KorvelVisualMode
{
    dark,
    light,
    system,
};

/** Every accent in declared order. */
const QList<KorvelThemeAccent>& allThemeAccents();
/** The declared name, such as "classic". */
QString themeAccentName(KorvelThemeAccent accent);
/** The accent whose declared name is exactly @p name (case-sensitive), or nothing. */
std::optional<KorvelThemeAccent> themeAccentFromName(const QString& name);
/** The Spanish label of the appearance screen, such as "Korvel normal". */
QString themeAccentLabel(KorvelThemeAccent accent);

/** Every mode in declared order. */
const QList<KorvelVisualMode>& allVisualModes();
QString visualModeName(KorvelVisualMode mode);
std::optional<KorvelVisualMode> visualModeFromName(const QString& name);
/** "Oscuro", "Claro" or "Sistema". */
QString visualModeLabel(KorvelVisualMode mode);

/** The appearance choice of this computer's user: an accent and a visual mode. */
struct ThemeSettings
{
    KorvelThemeAccent accent = KorvelThemeAccent::classic;
    KorvelVisualMode visualMode = KorvelVisualMode::dark;

    bool operator==(const ThemeSettings&) const = default;
};

} // namespace korvel
