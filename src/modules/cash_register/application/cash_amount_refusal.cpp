/*
 * Checks a typed cash amount and words the refusal in Spanish, from the simplest fault to the most
 * specific; an empty result means the amount is accepted.
 */
#include "modules/cash_register/application/cash_amount_refusal.h"

#include "korvel_register_shared/entry_bounds.h"

namespace korvel {

QString cashAmountRefusal(const QString& text, CashAmountUse use)
{
    const bool opening = use == CashAmountUse::OpeningFloat;
    if (text.trimmed().isEmpty())
        return opening ? QStringLiteral("Escribe el fondo de caja (ej. 500.00).")
                       : QStringLiteral("Escribe el monto (ej. 150.00).");
    // Runs before the zero test, so readAmount below only reads text that has already been
    // accepted.
    if (const QString refusal = EntryBounds::amountRefusal(text, AmountSign::NotNegative); !refusal.isEmpty())
        return refusal;
    // Zero passes the shared check, so a movement needs its own test; an opening float of 0 is
    // kept.
    if (!opening && EntryBounds::readAmount(text, AmountSign::NotNegative) == 0)
        return QStringLiteral("El monto debe ser mayor que cero.");
    return {};
}

QString scannedAmountRefusal(const QString& text)
{
    return QStringLiteral("«") + text.trimmed()
        + QStringLiteral("» llegó del lector como un código de barras, no como un monto. Escribe el monto con el "
                         "teclado.");
}

} // namespace korvel
