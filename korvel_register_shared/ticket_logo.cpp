/*
 * Turns an encoded image into a printer logo block: the size is read first, the image is decoded
 * at the target size, and its RGBA bytes are packed for the raster builder. The default logo takes
 * the same path once its bytes are read.
 */
#include "korvel_register_shared/ticket_logo.h"

#include "korvel_register_shared/esc_pos_ticket.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cmath>

namespace korvel {

int ticketLogoWidthDots(int paperWidthMm)
{
    return paperWidthMm == 80 ? 240 : 180;
}

QByteArray escPosLogoRasterFromPng(const QByteArray& imageBytes, int paperWidthMm)
{
    if (imageBytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(imageBytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize original = reader.size();
    // The reader gives an invalid size when it cannot tell the dimensions; this check also keeps
    // the division below away from zero.
    if (original.width() < 1 || original.height() < 1)
        return {};
    // Only the width is fixed; the height follows the aspect ratio, and narrow images are enlarged too.
    const int width = ticketLogoWidthDots(paperWidthMm);
    // A 600 × 200 image on 80 mm paper becomes 240 × 80; a 1000 × 1 strip rounds to height 0 and
    // gives no block.
    const int height = static_cast<int>(std::lround(static_cast<double>(original.height()) * width / original.width()));
    if (height < 1)
        return {};
    reader.setScaledSize(QSize(width, height));
    // Converting the null image of a failed read gives a null image again, so one check covers
    // both steps.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // Copy row by row: scan lines may be padded beyond width × 4 bytes.
    QByteArray pixels;
    pixels.reserve(qsizetype(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return buildEscPosLogoRaster(pixels, image.height(), image.width());
}

QByteArray escPosLogoRasterFromAsset(int paperWidthMm)
{
    QFile asset(DefaultTicketLogoResource.toString());
    if (!asset.open(QIODevice::ReadOnly))
        return {};
    return escPosLogoRasterFromPng(asset.readAll(), paperWidthMm);
}

} // namespace korvel
