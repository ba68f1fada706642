#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

/** One printed line of a ticket. Amounts in cents of pesos. */
struct ThermalTicketItem
{
    QString name;
    double quantity = 0;
    qint64 unitPriceCents = 0;
    /** The amount of the line. */
    qint64 lineTotalCents = 0;
    /** The price before a wholesale or promotion price, when there was one. */
    std::optional<qint64> regularUnitPriceCents;
    /** The name of that saving ("Ahorro por mayoreo"); without it no saving line prints. */
    std::optional<QString> adjustmentLabel;

    bool operator==(const ThermalTicketItem&) const = default;
};

/** One printable document: a sale ticket, a reprint or a quote. Amounts in cents of pesos. */
struct ThermalTicketData
{
    /** Printed in capitals at double size. */
    QString businessName;
    QString folio;
    QString cashierName;
    /** Already formatted by the caller. */
    QString dateText;
    QList<ThermalTicketItem> items;
    /** Printed only when above 0. */
    qint64 discountCents = 0;
    qint64 totalCents = 0;
    QString paymentLabel;
    /** An extra heading under the product title ("COTIZACIÓN", "REIMPRESIÓN ACTUALIZADA"). */
    std::optional<QString> subtitle;
    /** Prints the payment and change lines and the thanks line. */
    bool showPayment = false;
    /** The amount on the payment line; nothing means totalCents. */
    std::optional<qint64> paidCents;
    /** The amount on the change line; nothing means 0. */
    std::optional<qint64> changeCents;
    /** Free lines after the totals (payment detail). */
    QStringList extraLines;
    bool cancelled = false;
    bool reprint = false;
    std::optional<QString> cancelReason;

    bool operator==(const ThermalTicketData&) const = default;
};

/**
 * The ESC/POS bytes of a whole ticket, ending in the cut. @p logoRaster (possibly empty) goes right after
 * the initialisation; 80 mm paper prints 48 columns, any other width 32. Pure: reads no settings or clock.
 */
QByteArray buildEscPosTicket(const ThermalTicketData& data, const QByteArray& logoRaster, int paperWidthMm);

/** The short ticket that the printer settings print to check the printer. */
QByteArray buildEscPosTestTicket(int paperWidthMm, const QString& appName = QStringLiteral("KORVEL POS"),
                                 const QByteArray& logoRaster = {});

/**
 * A self-contained logo block: centre, a GS v 0 raster of the image, a line feed and left alignment.
 * @p rgba holds height × width pixels of four bytes (red, green, blue, alpha), rows from the top.
 * Dots darker than 160 (over white) print black; a dark border means a light logo on a dark ground,
 * which is inverted first. Empty when the sizes are below 1 or the pixels are too few.
 */
QByteArray buildEscPosLogoRaster(const QByteArray& rgba, int height, int width);

} // namespace korvel
