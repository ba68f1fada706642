// Draws the application's artwork (logo and icons) into the PNG files under assets/.
// Run scripts/draw-artwork after changing a drawing; the PNGs are committed and compiled in.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// These are the end colours of the gradient in logo(); the icons use plain white, so changing them
// affects only logo.png.
const QColor blue(0x16, 0x8B, 0xFF);
const QColor purple(0xB0, 0x26, 0xFF);

// Gives the drawing a painter already scaled to the 48-unit grid, so one set of coordinates serves
// every output size: 240 pixels scale by 5, 96 pixels by 2.
void save(const QString& path, int size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the undrawn area would contain
    // garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 48.0, size / 48.0); // every drawing is made on a 48 x 48 grid
    draw(painter);
    // Painting has to finish before the image is written, since the painter still holds it as its
    // device.
    painter.end();
    image.save(path);
}

// Round caps reach half the width past an end point, so drawings must leave that margin: width 4
// at y = 10 starts at y = 8.
QPen stroke(double width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void logo(QPainter& p)
{
    QLinearGradient brand(0, 0, 48, 48);
    brand.setColorAt(0, blue);
    brand.setColorAt(1, purple);
    p.setPen(Qt::NoPen);
    p.setBrush(brand);
    p.drawRoundedRect(QRectF(1.5, 1.5, 45, 45), 10.5, 10.5);
    // A receipt with a torn lower edge.
    QPainterPath receipt;
    receipt.moveTo(13.5, 9.5);
    receipt.lineTo(34.5, 9.5);
    receipt.lineTo(34.5, 38.5);
    // The teeth run from right to left, each 5.25 wide. The first goes from 34.5 through (31.875,
    // 36) to 29.25; four cover 21 units and end at x = 13.5, straight below the start, so closing
    // the path draws the left side.
    for (int tooth = 0; tooth < 4; ++tooth) {
        const double right = 34.5 - tooth * 5.25;
        receipt.lineTo(right - 2.625, 36);
        receipt.lineTo(right - 5.25, 38.5);
    }
    receipt.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(receipt);
    // The K.
    p.setPen(QPen(QColor(0x3A, 0x2B, 0xD8), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(19, 15), QPointF(19, 31));
    p.drawLine(QPointF(19, 24), QPointF(28, 15));
    // The lower arm starts beside the upper one, which passes through (21.5, 21.5), so the thick
    // strokes merge without a gap.
    p.drawLine(QPointF(21.5, 22), QPointF(29, 31));
}

void back(QPainter& p)
{
    p.setPen(stroke(4));
    p.drawPolyline(QPolygonF({QPointF(29, 10), QPointF(15, 24), QPointF(29, 38)}));
}

void globe(QPainter& p)
{
    p.setPen(stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(24, 24), 18, 18);
    p.drawEllipse(QPointF(24, 24), 8, 18);
    p.drawLine(QPointF(6, 24), QPointF(42, 24));
    // At 10 units from the centre the circle is about 15 wide on each side, so these lines end
    // just inside its outline.
    p.drawLine(QPointF(9.5, 14), QPointF(38.5, 14));
    p.drawLine(QPointF(9.5, 34), QPointF(38.5, 34));
}

void store(QPainter& p)
{
    p.setPen(stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(6, 18), QPointF(10, 8), QPointF(38, 8), QPointF(42, 18)}));
    QPainterPath awning;
    awning.moveTo(6, 18);
    // Each scallop is 9 wide, so four span x = 6 to 42, the full awning. The control point at y =
    // 25 pulls the curve down only to 21.5.
    for (int scallop = 0; scallop < 4; ++scallop)
        awning.quadTo(10.5 + scallop * 9, 25, 15 + scallop * 9, 18);
    p.drawPath(awning);
    p.drawPolyline(QPolygonF({QPointF(10, 23), QPointF(10, 40), QPointF(38, 40), QPointF(38, 23)}));
    p.drawPolyline(QPolygonF({QPointF(20, 40), QPointF(20, 30), QPointF(28, 30), QPointF(28, 40)}));
}

void bolt(QPainter& p)
{
    p.setPen(stroke(2));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF(
        {QPointF(27, 4), QPointF(10, 27), QPointF(22, 27), QPointF(19, 44), QPointF(38, 19), QPointF(26, 19)}));
}

void check(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(24, 24), 20, 20);
    // Clear mode erases what the pen covers, whatever its colour, so the mark becomes a
    // transparent hole in the white disc. It must come after the disc.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(14, 24), QPointF(21, 31), QPointF(34, 17)}));
}

void tick(QPainter& p)
{
    p.setPen(stroke(6));
    p.drawPolyline(QPolygonF({QPointF(11, 25), QPointF(20, 34), QPointF(37, 15)}));
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    const QDir assets(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets"));
    // QImage does not create folders when saving, so this must run first; it also creates the
    // assets folder itself if missing.
    assets.mkpath(QStringLiteral("icons"));
    save(assets.filePath(QStringLiteral("logo.png")), 240, logo);
    save(assets.filePath(QStringLiteral("icons/back.png")), 96, back);
    save(assets.filePath(QStringLiteral("icons/globe.png")), 96, globe);
    save(assets.filePath(QStringLiteral("icons/store.png")), 96, store);
    save(assets.filePath(QStringLiteral("icons/bolt.png")), 96, bolt);
    save(assets.filePath(QStringLiteral("icons/check.png")), 96, check);
    save(assets.filePath(QStringLiteral("icons/tick.png")), 96, tick);
    return 0;
}
