#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

/** The title and the fixed reasons of a cash movement; every type but "cash_in" is a cash out. */
struct CashMovementKind
{
    QString title;
    QStringList reasons;
    /** Money taken out of the drawer: a code scanned into its amount is refused, never read as money. */
    bool takesOut = false;

    static CashMovementKind of(const QString& type);
};

/**
 * The reason stored for a movement: the trimmed free reason for "Otro" ("Otro" when empty), "Pago a
 * proveedor: " and the trimmed supplier when one was typed, otherwise the chosen reason itself.
 */
QString cashMovementReason(const QString& selected, const QString& supplier, const QString& freeReason);

} // namespace korvel
