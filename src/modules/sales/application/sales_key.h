#pragma once

#include <QString>

namespace korvel {

/** The keys of the selling screen's key map; everything else is Other and passes on. */
enum class SalesKey
{
    Other,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Delete,
    Up,
    Down,
    Plus,
    Minus,
    Asterisk,
};

/**
 * The map entry of a key press from its Qt key code and the character it types. "+", "-" and "*" count
 * from the main keys, the keypad or any key whose character is that sign. Modifiers are not consulted.
 */
SalesKey salesKeyOf(int qtKey, const QString& text);

} // namespace korvel
