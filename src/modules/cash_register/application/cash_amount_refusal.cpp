#include "modules/cash_register/application/cash_amount_refusal.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"

namespace korvel {

QString cashAmountRefusal(const QString& text, CashAmountUse use)
{
    const bool opening = use == CashAmountUse::OpeningFloat;
    if (const QString tooLarge = EntryBounds::amountError(text); !tooLarge.isEmpty())
        return tooLarge;
    const std::optional<qint64> cents = Money::parseToCents(text);
    if (!cents)
        return opening ? QStringLiteral("Escribe el fondo solo con números (ej. 500.00).")
                       : QStringLiteral("Escribe el monto solo con números (ej. 150.00).");
    if (*cents < 0)
        return opening ? QStringLiteral("El fondo no puede ser negativo.")
                       : QStringLiteral("El monto no puede ser negativo.");
    if (*cents == 0 && !opening)
        return QStringLiteral("El monto debe ser mayor que cero.");
    return {};
}

} // namespace korvel
