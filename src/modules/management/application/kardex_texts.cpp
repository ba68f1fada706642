/*
 * Turns stored inventory and audit values into the Spanish texts of the kardex. The label methods
 * look a stored key up in a fixed table and fall back to a general text, or to the key itself for
 * fields, so an unknown key still shows something. movementType() differs from them: it settles
 * which movement key an entry counts as, before any label is chosen. No method keeps state apart
 * from the tables, each built once on first use.
 */
#include "modules/management/application/kardex_texts.h"

#include "core/catalog/audit_value_text.h"
#include "repositories/inventory_movement_types.h"

#include <QHash>
#include <cmath>

namespace korvel {

// Shows whole numbers without decimals and others with up to three: 2.5 becomes "2.500", then
// "2.5".
QString KardexTexts::qty(double value)
{
    if (value == std::trunc(value))
        return QString::number(qint64(value));
    QString text = QString::number(value, 'f', 3);
    // The dot stops the loop from eating into the whole part: 9.9996 prints as "10.000", is cut to
    // "10." and ends as "10", not "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.0004 rounds to "-0.000" and is trimmed to "-0", so the sign is
    // dropped here.
    return text == QLatin1StringView("-0") ? QStringLiteral("0") : text;
}

QString KardexTexts::movementLabel(const QString& movementType)
{
    static const QHash<QString, QString> labels {
        {InventoryMovementTypes::receipt, QStringLiteral("Entrada de inventario")},
        {InventoryMovementTypes::sale, QStringLiteral("Venta")},
        {InventoryMovementTypes::saleCancellation, QStringLiteral("Cancelación de venta")},
        {InventoryMovementTypes::saleReturn, QStringLiteral("Devolución")},
        {InventoryMovementTypes::adjustmentIn, QStringLiteral("Ajuste de entrada")},
        {InventoryMovementTypes::adjustmentOut, QStringLiteral("Ajuste de salida")},
        {InventoryMovementTypes::production, QStringLiteral("Producción")},
        {InventoryMovementTypes::reservation, QStringLiteral("Reserva")},
        {InventoryMovementTypes::release, QStringLiteral("Liberación de reserva")},
    };
    return labels.value(movementType, QStringLiteral("Movimiento de inventario"));
}

QString KardexTexts::sourceLabel(const QString& sourceType)
{
    // The stored key stays as written; only its name on screen is Spanish.
    static const QHash<QString, QString> labels {
        {InventorySourceTypes::sale, QStringLiteral("Venta")},
        {InventorySourceTypes::saleReturn, QStringLiteral("Devolución de venta")},
        {InventorySourceTypes::inventoryEntry, QStringLiteral("Entrada de inventario")},
        {InventorySourceTypes::production, QStringLiteral("Producción diaria")},
        {InventorySourceTypes::layaway, QStringLiteral("Apartado")},
        {InventorySourceTypes::manualAdjustment, QStringLiteral("Ajuste manual")},
    };
    return labels.value(sourceType, QStringLiteral("Otro"));
}

QString KardexTexts::fieldLabel(const std::optional<QString>& fieldName)
{
    static const QHash<QString, QString> labels {
        {QStringLiteral("salePriceCents"), QStringLiteral("Precio de venta")},
        {QStringLiteral("suggestedSalePriceCents"), QStringLiteral("Precio de venta")},
        {QStringLiteral("costPriceCents"), QStringLiteral("Costo de compra")},
        {QStringLiteral("suggestedCostPriceCents"), QStringLiteral("Costo de compra")},
        {QStringLiteral("wholesalePriceCents"), QStringLiteral("Precio de mayoreo")},
        {QStringLiteral("taxRateBps"), QStringLiteral("Impuesto")},
        {QStringLiteral("suggestedMarginBps"), QStringLiteral("Margen")},
        {QStringLiteral("name"), QStringLiteral("Nombre")},
        {QStringLiteral("familyId"), QStringLiteral("Familia")},
        {QStringLiteral("inventoryMode"), QStringLiteral("Modo de inventario")},
        {QStringLiteral("active"), QStringLiteral("Estado activo")},
        {QStringLiteral("archived"), QStringLiteral("Archivado")},
    };
    // No field name means the entry is not about a single field, so it gets a general label. An
    // unlisted name is returned unchanged.
    if (!fieldName)
        return QStringLiteral("Actividad");
    return labels.value(*fieldName, *fieldName);
}

// Null and empty both read as having no value; anything else is formatted according to its field.
QString KardexTexts::auditValue(const std::optional<QString>& fieldName, const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("Sin valor");
    return AuditValueText::value(fieldName.value_or(QString()), *value);
}

// A stored type other than an adjustment is returned as it is. An adjustment that went from 10 to
// 7 is classified by those two quantities, whichever direction was stored. Without a stored type,
// the reason and the signed change, here -3, decide.
QString KardexTexts::movementType(const KardexEntry& entry)
{
    const std::optional<QString>& stored = entry.log.movementType;
    // Exact counts that lowered the stock were once stored as "adjustment_in": an adjustment reads by its change.
    if (stored == InventoryMovementTypes::adjustmentIn || stored == InventoryMovementTypes::adjustmentOut)
        return InventoryMovementTypes::forCount(entry.quantityBefore, entry.quantityAfter);
    if (stored)
        return *stored;
    return InventoryMovementTypes::fallback(entry.log.reason, entry.quantityAfter - entry.quantityBefore);
}

} // namespace korvel
