#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

/** The resource path of the default ticket logo compiled into the application. */
inline constexpr QStringView DefaultTicketLogoResource = u":/assets/logo_ticket.png";

/** Logo width in dots: 240 on 80 mm paper, 180 on any other. */
int ticketLogoWidthDots(int paperWidthMm);

/**
 * The logo block (see buildEscPosLogoRaster) of an image file's bytes (png, jpg, bmp, webp... whatever
 * the image plugins read), scaled to the logo width of @p paperWidthMm with its aspect ratio kept.
 * Never fails: anything that cannot be decoded gives an empty block, and the ticket prints without logo.
 */
QByteArray escPosLogoRasterFromPng(const QByteArray& imageBytes, int paperWidthMm);

/** The logo block of the application's default logo; empty when the resource cannot be read. */
QByteArray escPosLogoRasterFromAsset(int paperWidthMm);

} // namespace korvel
