/*
 * Gives the title and fixed reasons for a kind of cash movement, then turns the chosen reason and
 * typed text into the one reason to store.
 */
#include "modules/cash_register/application/cash_movement_reason.h"

namespace korvel {

CashMovementKind CashMovementKind::of(const QString& type)
{
    if (type == u"cash_in")
        return {QStringLiteral("Entrada de dinero"),
                {QStringLiteral("Abono de cliente"), QStringLiteral("Dinero entregado por dueño"),
                 QStringLiteral("Ajuste de caja"), QStringLiteral("Otro")},
                false};
    return {QStringLiteral("Salida de dinero"),
            {QStringLiteral("Pago a proveedor"), QStringLiteral("Retiro del dueño"), QStringLiteral("Otro")},
            true};
}

QString cashMovementReason(const QString& selected, const QString& supplier, const QString& freeReason)
{
    // Compared with the very texts CashMovementKind::of lists: rewording "Otro" or "Pago a
    // proveedor" there without changing it here would drop the typed reason or supplier.
    if (selected == u"Otro")
        return freeReason.trimmed().isEmpty() ? selected : freeReason.trimmed();
    if (selected == u"Pago a proveedor" && !supplier.trimmed().isEmpty())
        return QStringLiteral("Pago a proveedor: ") + supplier.trimmed();
    return selected;
}

} // namespace korvel
