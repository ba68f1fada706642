/*
 * Names tickets, counts the articles of a line and sums up the last payment. The functions do not
 * call each other and hold no state, so each result depends on the arguments alone.
 */
#include "modules/sales/application/ticket_texts.h"

#include "core/sales/ticket_label.h"
#include "korvel_register_shared/money.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace korvel {

QString TicketTexts::label(const Ticket& ticket)
{
    return TicketLabel::of(ticket);
}

int TicketTexts::presentationCount(const TicketItem& line)
{
    const double step = line.quantityStep;
    const double quantity = line.quantity;
    const QString name = line.productNameSnapshot.toLower();
    // A bag is recognised by its stored name, in which either word may stand anywhere and in any
    // case.
    const bool bag = name.contains(u"bolsa") || name.contains(u"bolsita");
    // A step of 0 must leave here, before the division below. For example, 1.25 in steps of 0.25
    // counts as 2 articles, but as 5 when the name says "bolsa".
    if (step <= 0 || (step < 1 && !bag))
        return std::max(int(std::ceil(quantity)), 1);
    // Without the small subtraction, floating-point residue could add an article: 0.1 + 0.2
    // divided by 0.1 comes out just above 3 and would round up to 4.
    return std::max(int(std::ceil(quantity / step - 1e-9)), 1);
}

QString TicketTexts::lastCheckoutSummary(std::optional<qint64> changeCents, const std::optional<QString>& otherLabel,
                                         const QString& paymentType, std::optional<qint64> receivedCents,
                                         qint64 totalCents)
{
    // A payment type not listed below is shown as stored.
    QString method = paymentType;
    if (paymentType == u"cash")
        method = QStringLiteral("Efectivo");
    else if (paymentType == u"card")
        method = QStringLiteral("Tarjeta");
    else if (paymentType == u"mixed")
        method = QStringLiteral("Pago mixto");
    else if (paymentType == u"other") {
        const QString label = otherLabel.value_or(QString()).trimmed();
        method = label.isEmpty() ? QStringLiteral("Otro método") : label;
    }
    QStringList parts {QStringLiteral("Último cobro: ") + Money::format(totalCents), method};
    // The change depends on the received amount: a cash sale without one shows neither.
    if (paymentType == u"cash" && receivedCents) {
        parts << QStringLiteral("Recibido ") + Money::format(*receivedCents);
        if (changeCents)
            parts << QStringLiteral("Cambio ") + Money::format(*changeCents);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace korvel
