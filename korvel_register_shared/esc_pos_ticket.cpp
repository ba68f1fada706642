/*
 * Composes complete ESC/POS documents, a sale ticket and a printer test, and converts an RGBA logo
 * into the raster block both can carry. Each document uses its own EscPosBuilder: it is
 * initialized, given the logo as raw bytes, filled from top to bottom and finished, and then its
 * bytes are returned. The ticket helpers write to the builder they are handed and keep nothing
 * themselves, so their call order is the printed order.
 */
#include "korvel_register_shared/esc_pos_ticket.h"

#include "korvel_register_shared/esc_pos_builder.h"

#include <cmath>

namespace korvel {

namespace {

bool isWhole(double quantity)
{
    return quantity == std::floor(quantity);
}

void printHeading(EscPosBuilder& builder, const ThermalTicketData& data)
{
    // Upper-casing happens before encoding, so "é" becomes "É", which the builder can also encode.
    // At double size the name wraps at half the columns.
    builder.text(data.businessName.toUpper(), EscPosAlign::Center, true, true);
    builder.text(QStringLiteral("KORVEL POS"), EscPosAlign::Center, true);
    if (data.subtitle && !data.subtitle->isEmpty())
        builder.text(*data.subtitle, EscPosAlign::Center, true);
    builder.text(QStringLiteral("Folio ") + data.folio, EscPosAlign::Center, true);
    builder.text(data.dateText, EscPosAlign::Center);
    builder.text(QStringLiteral("Cajero: ") + data.cashierName, EscPosAlign::Center);
    builder.hr();
}

void printBanners(EscPosBuilder& builder, const ThermalTicketData& data)
{
    // The two banners are independent and each ends with its own rule, so a reprint of a cancelled
    // sale shows both.
    if (data.reprint) {
        builder.text(QStringLiteral("REIMPRESIÓN"), EscPosAlign::Center, true);
        builder.hr();
    }
    if (data.cancelled) {
        builder.text(QStringLiteral("VENTA CANCELADA"), EscPosAlign::Center, true);
        if (data.cancelReason && !data.cancelReason->isEmpty())
            builder.text(*data.cancelReason, EscPosAlign::Center);
        builder.hr();
    }
}

void printItem(EscPosBuilder& builder, const ThermalTicketItem& item)
{
    builder.text(item.name, EscPosAlign::Left, true);
    builder.row3(EscPosBuilder::quantity(item.quantity), EscPosBuilder::money(item.unitPriceCents),
                 EscPosBuilder::money(item.lineTotalCents));
    // Without a regular price, the saving is measured against the unit price itself, which still
    // reveals a reduction made on the line total alone.
    const qint64 reference = item.regularUnitPriceCents.value_or(item.unitPriceCents);
    // The full price is rounded to whole cents before subtracting: 1000 × 3 - 2700 leaves 300,
    // printed as "-$3.00". A saving is shown only when it is positive and has a label.
    const qint64 saving = std::llround(static_cast<double>(reference) * item.quantity) - item.lineTotalCents;
    if (saving > 0 && item.adjustmentLabel && !item.adjustmentLabel->isEmpty())
        builder.row(*item.adjustmentLabel, u'-' + EscPosBuilder::money(saving));
}

// Whole quantities count as pieces; a weighed line counts as one article.
double articleCount(const QList<ThermalTicketItem>& items)
{
    double count = 0;
    for (const ThermalTicketItem& item : items)
        count += isWhole(item.quantity) ? item.quantity : 1;
    return count;
}

void printTotals(EscPosBuilder& builder, const ThermalTicketData& data)
{
    builder.row(QStringLiteral("Artículos"), EscPosBuilder::quantity(articleCount(data.items)));
    if (data.discountCents > 0)
        builder.row(QStringLiteral("Descuento"), u'-' + EscPosBuilder::money(data.discountCents));
    builder.row(QStringLiteral("TOTAL"), EscPosBuilder::money(data.totalCents), true);
    if (data.showPayment) {
        builder.row(QStringLiteral("Pago ") + data.paymentLabel,
                    EscPosBuilder::money(data.paidCents.value_or(data.totalCents)));
        builder.row(QStringLiteral("Cambio"), EscPosBuilder::money(data.changeCents.value_or(0)));
    }
    // These lines print whether or not payment is shown, and they come before the closing thanks,
    // which is why payment is tested a second time below.
    for (const QString& extra : data.extraLines)
        builder.text(extra);
    if (data.showPayment) {
        builder.feed(1);
        builder.text(QStringLiteral("Gracias por su compra"), EscPosAlign::Center);
    }
}

} // namespace

QByteArray buildEscPosTicket(const ThermalTicketData& data, const QByteArray& logoRaster, int paperWidthMm)
{
    EscPosBuilder builder(paperWidthMm);
    // This must precede the logo and all text, because the reset would cancel any setting made
    // earlier.
    builder.initialize();
    // An empty raster adds no bytes, so a ticket without a logo needs no separate path.
    builder.raw(logoRaster);
    printHeading(builder, data);
    printBanners(builder, data);
    // The headings use the same cells as the item rows, so they line up with the values beneath
    // them.
    builder.row3(QStringLiteral("CANT."), QStringLiteral("PRECIO"), QStringLiteral("IMPORTE"), true);
    builder.hr();
    for (const ThermalTicketItem& item : data.items)
        printItem(builder, item);
    builder.hr();
    printTotals(builder, data);
    builder.finish();
    return builder.bytes();
}

QByteArray buildEscPosTestTicket(int paperWidthMm, const QString& appName, const QByteArray& logoRaster)
{
    // The layout follows the same width rule as a real ticket, while the number printed below is
    // the width as given: 58 prints "58 mm" over a 32-column layout.
    EscPosBuilder builder(paperWidthMm);
    builder.initialize();
    builder.raw(logoRaster);
    builder.text(appName.toUpper(), EscPosAlign::Center, true, true);
    builder.hr();
    builder.text(QStringLiteral("Prueba de impresion correcta"), EscPosAlign::Center);
    builder.text(QStringLiteral("Papel: ") + QString::number(paperWidthMm) + QStringLiteral(" mm"),
                 EscPosAlign::Center);
    builder.finish();
    return builder.bytes();
}

// Height comes before width and both are int, so swapped arguments still compile. The pixels are
// expected row by row, four bytes each, with no padding between rows; input that is too short
// gives an empty block.
QByteArray buildEscPosLogoRaster(const QByteArray& rgba, int height, int width)
{
    // GS v 0 carries the row count in two bytes.
    if (width < 1 || height < 1 || height > 0xFFFF || rgba.size() < qsizetype(height) * width * 4)
        return {};
    const auto* pixels = reinterpret_cast<const uchar*>(rgba.constData());
    // Luminance of a pixel composed over white paper, 0 (black) to 255 (white).
    const auto luminanceAt = [&](int x, int y) {
        const uchar* pixel = pixels + (qsizetype(y) * width + x) * 4;
        const int plain = (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000;
        const int alpha = pixel[3];
        // Full transparency gives 255, white, whatever the color beneath; black at alpha 128 gives
        // 127.
        return (plain * alpha + 255 * (255 - alpha)) / 255;
    };

    qint64 borderSum = 0;
    qint64 borderCount = 0;
    for (int x = 0; x < width; ++x) {
        borderSum += luminanceAt(x, 0) + luminanceAt(x, height - 1);
        borderCount += 2;
    }
    // The corners were counted with the top and bottom rows, so the sides skip them. The first
    // loop always runs at least once, so the count is never zero.
    for (int y = 1; y < height - 1; ++y) {
        borderSum += luminanceAt(0, y) + luminanceAt(width - 1, y);
        borderCount += 2;
    }
    // A dark border means a light logo on a dark ground: invert so the logo itself prints black.
    const bool invert = borderSum / borderCount < 128;

    // Rows are padded to whole bytes: 200 pixels take 25 bytes and 201 take 26. The spare bits
    // stay zero and print nothing.
    const int bytesPerRow = (width + 7) / 8;
    QByteArray raster(qsizetype(bytesPerRow) * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int luminance = invert ? 255 - luminanceAt(x, y) : luminanceAt(x, y);
            if (luminance < 160)
                raster[qsizetype(y) * bytesPerRow + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }

    QByteArray block;
    block.reserve(raster.size() + 14);
    // The explicit length is needed because the sequence ends in a zero byte, which would
    // otherwise end the string early. It centers the image and opens the raster command.
    block.append("\x1B\x61\x01\x1D\x76\x30\x00", 7);
    // Both sizes go low byte first, the width in bytes and the height in dots: 300 rows become
    // 0x2C, 0x01.
    block.append(static_cast<char>(bytesPerRow & 0xFF)).append(static_cast<char>((bytesPerRow >> 8) & 0xFF));
    block.append(static_cast<char>(height & 0xFF)).append(static_cast<char>((height >> 8) & 0xFF));
    block.append(raster);
    // A line feed and a return to left alignment keep the centering from reaching the text that
    // follows.
    block.append("\x0A\x1B\x61\x00", 4);
    return block;
}

} // namespace korvel
