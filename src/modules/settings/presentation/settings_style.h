#pragma once

#include <QString>

namespace korvel {

/**
 * Style sheets of the settings screens, in the application's current colours: a row that opens a
 * screen (a card with a border) and a choice of segments (the selected one filled with the accent).
 */
class SettingsStyle
{
public:
    SettingsStyle() = delete;

    static QString entry();
    static QString segment();
};

} // namespace korvel
