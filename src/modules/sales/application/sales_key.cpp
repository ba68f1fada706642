/*
 * Translates a key press in two passes: the Qt key code decides first, and the typed character is
 * consulted only when the switch does not know the code. It keeps no state, so the same press
 * gives the same answer each time.
 */
#include "modules/sales/application/sales_key.h"

#include <Qt>

namespace korvel {

SalesKey salesKeyOf(int qtKey, const QString& text)
{
    switch (qtKey) {
    case Qt::Key_F1:
        return SalesKey::F1;
    case Qt::Key_F2:
        return SalesKey::F2;
    case Qt::Key_F3:
        return SalesKey::F3;
    case Qt::Key_F4:
        return SalesKey::F4;
    case Qt::Key_F5:
        return SalesKey::F5;
    case Qt::Key_F6:
        return SalesKey::F6;
    case Qt::Key_F7:
        return SalesKey::F7;
    case Qt::Key_F8:
        return SalesKey::F8;
    case Qt::Key_F9:
        return SalesKey::F9;
    case Qt::Key_F10:
        return SalesKey::F10;
    case Qt::Key_F11:
        return SalesKey::F11;
    case Qt::Key_F12:
        return SalesKey::F12;
    case Qt::Key_Delete:
        return SalesKey::Delete;
    case Qt::Key_Up:
        return SalesKey::Up;
    case Qt::Key_Down:
        return SalesKey::Down;
    case Qt::Key_Plus:
        return SalesKey::Plus;
    case Qt::Key_Minus:
        return SalesKey::Minus;
    case Qt::Key_Asterisk:
    // Qt::Key_multiply is the "×" sign, which would miss the character test below because its text
    // is not "*".
    case Qt::Key_multiply:
        return SalesKey::Asterisk;
    default:
        break;
    }
    // Catches signs typed through a key that reports some other code. The whole text must equal
    // the sign, so a longer text stays Other.
    if (text == u"+")
        return SalesKey::Plus;
    if (text == u"-")
        return SalesKey::Minus;
    if (text == u"*")
        return SalesKey::Asterisk;
    return SalesKey::Other;
}

} // namespace korvel
