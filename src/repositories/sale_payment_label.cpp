/*
 * Turns a sale's stored payment code into the Spanish label people read, comparing it with the
 * known codes in turn.
 */
#include "repositories/sale_payment_label.h"

namespace korvel {

QString salePaymentLabel(const Sale& sale)
{
    const QString& type = sale.paymentType;
    if (type == u"cash")
        return QStringLiteral("Efectivo");
    if (type == u"card")
        return QStringLiteral("Tarjeta");
    if (type == u"mixed")
        return QStringLiteral("Mixto");
    if (type == u"dollar")
        return QStringLiteral("Dólares");
    if (type == u"credit")
        return QStringLiteral("Crédito");
    if (type == u"other") {
        // An absent label is folded into an empty one, so a single check covers both.
        const QString label = sale.otherLabel.value_or(QString());
        return label.isEmpty() ? QStringLiteral("Otro") : label;
    }
    return type;
}

} // namespace korvel
