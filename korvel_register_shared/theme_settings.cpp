/*
 * Ties each appearance choice to a fixed name for storage and a Spanish label for display. Reading
 * a name back goes through fromName(), which walks the list of values and compares what the name
 * function gives for each, so the names are spelled in one place only. A new value therefore needs
 * an entry in its list as well as in both of its switches.
 */
#include "korvel_register_shared/theme_settings.h"

namespace korvel {

namespace {

template <typename Enum>
std::optional<Enum> fromName(const QList<Enum>& all, QString (*nameOf)(Enum), const QString& name)
{
    for (Enum value : all) {
        if (nameOf(value) == name)
            return value;
    }
    return std::nullopt;
}

} // namespace

const QList<KorvelThemeAccent>& allThemeAccents()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An accent left out here could be saved by name but not read back.
    static const QList<KorvelThemeAccent> all {KorvelThemeAccent::classic, KorvelThemeAccent::purple,
                                               KorvelThemeAccent::green, KorvelThemeAccent::pink,
                                               KorvelThemeAccent::orange};
    return all;
}

// The preferences store these names: renaming one makes choices saved under the old name load as
// the default accent.
QString themeAccentName(KorvelThemeAccent accent)
{
    switch (accent) {
    case KorvelThemeAccent::classic:
        return QStringLiteral("classic");
    case KorvelThemeAccent::purple:
        return QStringLiteral("purple");
    case KorvelThemeAccent::green:
        return QStringLiteral("green");
    case KorvelThemeAccent::pink:
        return QStringLiteral("pink");
    case KorvelThemeAccent::orange:
        return QStringLiteral("orange");
    }
    return {};
}

std::optional<KorvelThemeAccent> themeAccentFromName(const QString& name)
{
    return fromName(allThemeAccents(), &themeAccentName, name);
}

QString themeAccentLabel(KorvelThemeAccent accent)
{
    switch (accent) {
    case KorvelThemeAccent::classic:
        return QStringLiteral("Korvel normal");
    case KorvelThemeAccent::purple:
        return QStringLiteral("Morado");
    case KorvelThemeAccent::green:
        return QStringLiteral("Verde");
    case KorvelThemeAccent::pink:
        return QStringLiteral("Rosa");
    case KorvelThemeAccent::orange:
        return QStringLiteral("Naranja");
    }
    return {};
}

const QList<KorvelVisualMode>& allVisualModes()
{
    static const QList<KorvelVisualMode> all {KorvelVisualMode::dark, KorvelVisualMode::light,
                                              KorvelVisualMode::system};
    return all;
}

QString visualModeName(KorvelVisualMode mode)
{
    switch (mode) {
    case KorvelVisualMode::dark:
        return QStringLiteral("dark");
    case KorvelVisualMode::light:
        return QStringLiteral("light");
    case KorvelVisualMode::system:
        return QStringLiteral("system");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

std::optional<KorvelVisualMode> visualModeFromName(const QString& name)
{
    return fromName(allVisualModes(), &visualModeName, name);
}

QString visualModeLabel(KorvelVisualMode mode)
{
    switch (mode) {
    case KorvelVisualMode::dark:
        return QStringLiteral("Oscuro");
    case KorvelVisualMode::light:
        return QStringLiteral("Claro");
    case KorvelVisualMode::system:
        return QStringLiteral("Sistema");
    }
    return {};
}

} // namespace korvel
