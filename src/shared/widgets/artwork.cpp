/*
 * Makes small pictures at run time: images recoloured to a single colour, icons brought up to a
 * wanted size, and tiles showing one or two letters of a label. Tinted images and tiles are
 * rendered in device pixels and marked with the screen's ratio, so callers give their sizes in
 * logical pixels.
 */
#include "shared/widgets/artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace korvel {

QPixmap tintedPixmap(const QString& resource, const QColor& colour, int size)
{
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2, a size of 48 is scaled to fit 96 by 96 device pixels. The aspect ratio is
    // kept, so one side may be shorter.
    QPixmap pixmap = QPixmap(resource).scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(&pixmap);
    // SourceIn takes the colour from the fill and keeps the image's own transparency, so the shape
    // survives while its original colours go.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QPixmap iconPixmap(const QIcon& icon, int size)
{
    QSize largest;
    for (const QSize& available : icon.availableSizes())
        largest = available.width() > largest.width() ? available : largest;
    const QPixmap pixmap = icon.pixmap(largest.isValid() ? largest.expandedTo(QSize(size, size)) : QSize(size, size));
    // QIcon may give less than was asked: at a ratio of 1, an icon whose only size is 16 comes
    // back 16 wide for a size of 48 and is enlarged here.
    return pixmap.width() >= size ? pixmap : pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon tintedIcon(const QString& resource, const QColor& colour)
{
    QIcon icon;
    icon.addPixmap(tintedPixmap(resource, colour, 48));
    return icon;
}

QString monogramLetters(const QString& label)
{
    // A word is a run of letters: "(venta" and "kg..." count by their letters, never by a bracket.
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QString letters;
    for (auto match = word.globalMatch(label); match.hasNext() && letters.size() < 2;) {
        const QString found = match.next().captured();
        // Words of one or two letters are passed over: "Caja de leche" gives "CL".
        if (found.size() > 2)
            letters += found.front().toUpper();
    }
    // With no longer word, the first letter or digit stands in: "7 kg" gives "7". A label with
    // neither gives an empty text, and the tile stays blank.
    if (letters.isEmpty()) {
        const auto first = std::find_if(label.begin(), label.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (first != label.end())
            letters = first->toUpper();
    }
    return letters;
}

QPixmap monogramTile(const QString& label, const QColor& colour, int size)
{
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.18F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.28, size * 0.28);

    const QString letters = monogramLetters(label);
    QFont font = painter.font();
    font.setBold(true);
    // Two letters get a smaller font to fit the width: for a size of 48 they are 17 pixels high, a
    // single one 22.
    font.setPixelSize(qRound(size * (letters.size() > 1 ? 0.36 : 0.46)));
    painter.setFont(font);
    // The pen was switched off for the background, and text is drawn with the pen.
    painter.setPen(colour);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letters);
    return tile;
}

void drawGlyph(QPainter& painter, const QRectF& area, const QString& glyph, qreal pixelHeight)
{
    QFont font = painter.font();
    font.setBold(true);
    // The height is cut to whole pixels and kept at 1 or more, since a font needs a positive size:
    // 12.9 becomes 12 and 0.7 becomes 1. The painter keeps this font afterwards.
    font.setPixelSize(qMax(1, int(pixelHeight)));
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter, glyph);
}

} // namespace korvel
