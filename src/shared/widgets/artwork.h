#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace korvel {

/**
 * The application's own artwork, compiled in as resources under ":/assets". Icons are drawn white
 * and take the colour of the theme here.
 */
namespace Artwork {
inline const QString Logo = QStringLiteral(":/assets/logo.png");
inline const QString Back = QStringLiteral(":/assets/icons/back.png");
inline const QString Globe = QStringLiteral(":/assets/icons/globe.png");
inline const QString Store = QStringLiteral(":/assets/icons/store.png");
inline const QString Bolt = QStringLiteral(":/assets/icons/bolt.png");
inline const QString Check = QStringLiteral(":/assets/icons/check.png");
/** A bare white tick, for ticked boxes. */
inline const QString Tick = QStringLiteral(":/assets/icons/tick.png");
} // namespace Artwork

/** The icon at @p resource painted in @p colour (its transparency kept). */
QIcon tintedIcon(const QString& resource, const QColor& colour);
QPixmap tintedPixmap(const QString& resource, const QColor& colour, int size);
/** @p icon at @p size, scaled up smoothly when it has no image that large (the style's icons stop at 32). */
QPixmap iconPixmap(const QIcon& icon, int size);

/**
 * The letters a monogram tile shows for @p label: the capitals of its first two words of more than two
 * letters ("Ferretería (venta por metro…)" gives "FV"), else its first letter or digit. Only letters
 * and digits, never a bracket or a dot.
 */
QString monogramLetters(const QString& label);

/**
 * A small rounded tile with the first letters of @p label (monogramLetters), for lists of kinds and modules: the tile
 * in
 * @p colour at low opacity, the letters in @p colour.
 */
QPixmap monogramTile(const QString& label, const QColor& colour, int size);

/** Draws @p glyph in bold, @p pixelHeight high, centred in @p area: the "$" or "%" of a painted icon. */
void drawGlyph(QPainter& painter, const QRectF& area, const QString& glyph, qreal pixelHeight);

} // namespace korvel
