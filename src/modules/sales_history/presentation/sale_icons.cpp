/*
 * Draws small line pictures with QPainter and chooses which of them stands for a payment type. The
 * drawing is laid out on a grid of 16 by 16 units and scaled to the wanted size, so one set of
 * coordinates serves any size. saleIconPixmap prepares a clear pixmap and lets drawIcon paint on
 * it, and saleIcon gathers two such pixmaps. The two payment functions return enum values without
 * drawing, which leaves the size to the caller. Nothing is cached, so a call paints anew.
 */
#include "modules/sales_history/presentation/sale_icons.h"

#include "shared/widgets/artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace korvel {

namespace {

// The stroke colour of the icons that set no pen of their own in drawIcon.
const QColor ink(0x45, 0x4f, 0x5b);

void drawIcon(QPainter& painter, SaleIcon icon, qreal s)
{
    // One grid unit in pixels. At s = 32 it is 2, so the banknote's 14 by 8 body becomes 28 by 16
    // pixels and the 1.4 stroke 2.8.
    const qreal u = s / 16.0;
    QPen pen(ink, 1.4 * u);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case SaleIcon::Banknote:
        painter.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 1.4 * u));
        painter.drawRoundedRect(QRectF(1 * u, 4 * u, 14 * u, 8 * u), 1.5 * u, 1.5 * u);
        painter.drawEllipse(QPointF(8 * u, 8 * u), 2 * u, 2 * u);
        break;
    case SaleIcon::Card:
        painter.setPen(QPen(QColor(0x15, 0x65, 0xc0), 1.4 * u));
        painter.drawRoundedRect(QRectF(1 * u, 3.5 * u, 14 * u, 9 * u), 1.5 * u, 1.5 * u);
        painter.drawLine(QPointF(1 * u, 6.5 * u), QPointF(15 * u, 6.5 * u));
        painter.drawLine(QPointF(3.5 * u, 10 * u), QPointF(7 * u, 10 * u));
        break;
    case SaleIcon::OpposedArrows:
        painter.drawLine(QPointF(2 * u, 5 * u), QPointF(14 * u, 5 * u));
        painter.drawLine(QPointF(14 * u, 5 * u), QPointF(11 * u, 2.5 * u));
        painter.drawLine(QPointF(2 * u, 11 * u), QPointF(14 * u, 11 * u));
        painter.drawLine(QPointF(2 * u, 11 * u), QPointF(5 * u, 13.5 * u));
        break;
    case SaleIcon::Dollar:
        // This pen carries a colour and no scaled width, because a glyph follows instead of
        // strokes. Its size is 0.8 of the side, 12.8 for a 16 pixel icon.
        painter.setPen(QColor(0x2e, 0x7d, 0x32));
        drawGlyph(painter, QRectF(0, 0, s, s), QStringLiteral("$"), s * 0.8);
        break;
    case SaleIcon::Question:
        drawGlyph(painter, QRectF(0, 0, s, s), QStringLiteral("?"), s * 0.8);
        break;
    case SaleIcon::Wallet:
        painter.drawRoundedRect(QRectF(1.5 * u, 4 * u, 13 * u, 9 * u), 1.5 * u, 1.5 * u);
        painter.drawRect(QRectF(10 * u, 7 * u, 4.5 * u, 3 * u));
        painter.drawLine(QPointF(3 * u, 4 * u), QPointF(11 * u, 1.5 * u));
        break;
    // The braces give the path its own scope; without them the jump to a later case would cross
    // its initialisation, which C++ rejects.
    case SaleIcon::Receipt: {
        QPainterPath path;
        path.moveTo(3 * u, 1.5 * u);
        path.lineTo(13 * u, 1.5 * u);
        path.lineTo(13 * u, 14.5 * u);
        // From here the lower edge zigzags between 14.5 and 13 units, and closing the path draws
        // the left side.
        path.lineTo(11 * u, 13 * u);
        path.lineTo(9 * u, 14.5 * u);
        path.lineTo(7 * u, 13 * u);
        path.lineTo(5 * u, 14.5 * u);
        path.lineTo(3 * u, 13 * u);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(5 * u, 5 * u), QPointF(11 * u, 5 * u));
        painter.drawLine(QPointF(5 * u, 8 * u), QPointF(11 * u, 8 * u));
        break;
    }
    case SaleIcon::Printer:
        painter.drawRect(QRectF(4 * u, 1.5 * u, 8 * u, 4 * u));
        painter.drawRoundedRect(QRectF(1.5 * u, 5.5 * u, 13 * u, 6 * u), 1 * u, 1 * u);
        painter.drawRect(QRectF(4 * u, 9.5 * u, 8 * u, 5 * u));
        break;
    case SaleIcon::Return: {
        QPainterPath path;
        path.moveTo(5 * u, 3 * u);
        path.lineTo(2 * u, 6 * u);
        path.lineTo(5 * u, 9 * u);
        painter.drawPath(path);
        QPainterPath arc;
        // The shaft starts at (2, 6), the tip of the arrowhead above, so the two open paths meet.
        arc.moveTo(2 * u, 6 * u);
        arc.lineTo(10 * u, 6 * u);
        // Both control points lie at x = 15, but the bend reaches only 13.75 units, which keeps
        // the stroke inside the square.
        arc.cubicTo(15 * u, 6 * u, 15 * u, 13.5 * u, 10 * u, 13.5 * u);
        arc.lineTo(6 * u, 13.5 * u);
        painter.drawPath(arc);
        break;
    }
    case SaleIcon::Calendar:
        painter.drawRoundedRect(QRectF(1.5 * u, 3 * u, 13 * u, 11.5 * u), 1.5 * u, 1.5 * u);
        painter.drawLine(QPointF(1.5 * u, 6.5 * u), QPointF(14.5 * u, 6.5 * u));
        painter.drawLine(QPointF(5 * u, 1.5 * u), QPointF(5 * u, 4.5 * u));
        painter.drawLine(QPointF(11 * u, 1.5 * u), QPointF(11 * u, 4.5 * u));
        break;
    case SaleIcon::Search:
        painter.drawEllipse(QPointF(6.5 * u, 6.5 * u), 4.5 * u, 4.5 * u);
        painter.drawLine(QPointF(10 * u, 10 * u), QPointF(14.5 * u, 14.5 * u));
        break;
    }
}

} // namespace

QPixmap saleIconPixmap(SaleIcon icon, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so it must be cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(painter, icon, size);
    return pixmap;
}

QIcon saleIcon(SaleIcon icon)
{
    QIcon result;
    result.addPixmap(saleIconPixmap(icon, 16));
    // QIcon does not enlarge a pixmap, so the second size serves larger or high-density requests.
    result.addPixmap(saleIconPixmap(icon, 32));
    return result;
}

// The comparison is exact and case-sensitive. An empty or unlisted type, "credit" among them, ends
// at the question mark.
QList<SaleIcon> historyPaymentIcons(const QString& paymentType)
{
    if (paymentType == u"cash")
        return {SaleIcon::Banknote};
    if (paymentType == u"card")
        return {SaleIcon::Card};
    if (paymentType == u"mixed")
        return {SaleIcon::Banknote, SaleIcon::Card};
    if (paymentType == u"other")
        return {SaleIcon::OpposedArrows};
    if (paymentType == u"dollar")
        return {SaleIcon::Dollar};
    return {SaleIcon::Question};
}

SaleIcon receiptPaymentIcon(const QString& paymentType)
{
    if (paymentType == u"cash" || paymentType == u"mixed")
        return SaleIcon::Banknote;
    if (paymentType == u"card")
        return SaleIcon::Card;
    if (paymentType == u"other")
        return SaleIcon::Wallet;
    if (paymentType == u"dollar")
        return SaleIcon::Dollar;
    return SaleIcon::Receipt;
}

} // namespace korvel
