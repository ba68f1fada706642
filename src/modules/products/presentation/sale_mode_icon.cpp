/*
 * Paints the sale-mode pictures with QPainter, so no image files are needed. A transparent pixmap
 * from blankPixmap() is scaled for the screen, and the shapes are placed on a 16-unit grid whose
 * unit u is size / 16, which lets the same coordinates serve different sizes. saleModeIcon()
 * chooses a shape by the mode type's text; addSaleModeIcon() draws the plus. Theme colours are
 * read at the moment of drawing, so a pixmap made earlier keeps its old colours.
 */
#include "modules/products/presentation/sale_mode_icon.h"

#include "shared/widgets/artwork.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace korvel {

namespace {

const QColor offer(0xd8, 0x43, 0x15);
const QColor money(0x2e, 0x7d, 0x32);

/** The outline of a tag pointing left, in a 16-unit square. */
QPainterPath tagPath(qreal u)
{
    QPainterPath path;
    path.moveTo(1.5 * u, 8 * u);
    path.lineTo(6 * u, 3 * u);
    path.lineTo(14.5 * u, 3 * u);
    path.lineTo(14.5 * u, 13 * u);
    path.lineTo(6 * u, 13 * u);
    path.closeSubpath();
    return path;
}

void drawBag(QPainter& painter, qreal u)
{
    painter.drawRoundedRect(QRectF(2.5 * u, 5.5 * u, 11 * u, 9 * u), 1.5 * u, 1.5 * u);
    // Angles count in sixteenths of a degree: from 0, half a turn counter-clockwise gives the
    // upper half of the ellipse, the handle. Its ends stop at y = 5, just above the bag's top edge
    // at 5.5.
    painter.drawArc(QRectF(5.5 * u, 1.5 * u, 5 * u, 7 * u), 0, 180 * 16);
}

void drawScale(QPainter& painter, qreal u)
{
    painter.drawLine(QPointF(8 * u, 2 * u), QPointF(8 * u, 14 * u));
    painter.drawLine(QPointF(4.5 * u, 14 * u), QPointF(11.5 * u, 14 * u));
    painter.drawLine(QPointF(2.5 * u, 4 * u), QPointF(13.5 * u, 4 * u));
    // The pans hang from both ends of the beam.
    for (const qreal x : {2.5, 13.5}) {
        painter.drawLine(QPointF(x * u, 4 * u), QPointF((x - 2) * u, 9 * u));
        painter.drawLine(QPointF(x * u, 4 * u), QPointF((x + 2) * u, 9 * u));
        // Starting at 180 degrees gives the lower half, whose ends at y = 9 meet the two strings.
        painter.drawArc(QRectF((x - 2) * u, 7 * u, 4 * u, 4 * u), 180 * 16, 180 * 16);
    }
}

/** The theme's text colour, so the plain pictures read on light and dark themes alike. */
QColor ink()
{
    return qApp ? qApp->palette().color(QPalette::WindowText) : QColor(0x45, 0x4f, 0x5b);
}

QPixmap blankPixmap(int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // With size 16 and a ratio of 2 this holds 32 x 32 pixels, while the painter still works in 16
    // logical units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap saleModeIcon(const QString& modeType, int size)
{
    QPixmap pixmap = blankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    painter.setPen(QPen(ink(), 1.3 * u));
    painter.setBrush(Qt::NoBrush);
    if (modeType == QStringLiteral("preset")) {
        drawBag(painter, u);
    } else if (modeType == QStringLiteral("weight")) {
        drawScale(painter, u);
    } else if (modeType == QStringLiteral("amount")) {
        painter.setPen(money);
        drawGlyph(painter, QRectF(0, 0, size, size), QStringLiteral("$"), size * 0.85);
    } else if (modeType == QStringLiteral("promotion")) {
        painter.setPen(QPen(offer, 1.3 * u));
        painter.drawPath(tagPath(u));
        drawGlyph(painter, QRectF(5.5 * u, 3 * u, 9 * u, 10 * u), QStringLiteral("%"), 7.5 * u);
    } else {
        painter.drawPath(tagPath(u));
        painter.drawEllipse(QPointF(6 * u, 8 * u), 1.2 * u, 1.2 * u);
    }
    return pixmap;
}

QPixmap addSaleModeIcon(int size)
{
    QPixmap pixmap = blankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    painter.setPen(
        QPen(qApp ? qApp->palette().color(QPalette::ButtonText) : ink(), 1.8 * u, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8 * u, 3 * u), QPointF(8 * u, 13 * u));
    painter.drawLine(QPointF(3 * u, 8 * u), QPointF(13 * u, 8 * u));
    return pixmap;
}

} // namespace korvel
