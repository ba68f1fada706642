#pragma once

#include <QIcon>

class QAbstractButton;

namespace korvel {

/**
 * Puts @p icon on a button that also shows text, with room between them. Under the application's style
 * sheet Qt leaves a fixed 4 pixels between a button's icon and its text, which at the theme's bold 16-pixel
 * text reads as the icon touching the first letter; the icon is drawn with a transparent band on its
 * trailing side instead, so every such button keeps the same gap.
 */
void setButtonIcon(QAbstractButton* button, const QIcon& icon);

} // namespace korvel
