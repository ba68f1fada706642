/*
 * Supplies the type labels of a stock row when the caller gave none: a movement type comes from
 * the start of the reason and the sign of the move, or from two quantities for a count, and a
 * source type then follows from the movement type.
 */
#include "repositories/inventory_movement_types.h"

#include <array>
#include <utility>

namespace korvel {

QString InventoryMovementTypes::fallback(const std::optional<QString>& reason, double delta)
{
    static const std::array<std::pair<QString, QString>, 5> prefixes {{
        {QStringLiteral("Venta "), sale},
        {QStringLiteral("Cancelación de venta "), saleCancellation},
        {QStringLiteral("Devolución venta "), saleReturn},
        {QStringLiteral("Entrada de inventario"), receipt},
        {QStringLiteral("Producción diaria"), production},
    }};
    const QString text = reason.value_or(QString());
    for (const auto& [prefix, type] : prefixes) {
        // "Venta 120" is a sale, but "Venta" without the space after it matches no prefix and is
        // decided by the sign below.
        if (text.startsWith(prefix))
            return type;
    }
    return delta >= 0 ? adjustmentIn : adjustmentOut;
}

QString InventoryMovementTypes::forCount(double before, double after)
{
    return after < before ? adjustmentOut : adjustmentIn;
}

QString InventorySourceTypes::forMovement(const QString& movementType)
{
    // A cancellation shares the source type of its sale, while a return has one of its own.
    if (movementType == InventoryMovementTypes::sale || movementType == InventoryMovementTypes::saleCancellation)
        return sale;
    if (movementType == InventoryMovementTypes::saleReturn)
        return saleReturn;
    if (movementType == InventoryMovementTypes::receipt)
        return inventoryEntry;
    if (movementType == InventoryMovementTypes::production)
        return production;
    if (movementType == InventoryMovementTypes::reservation || movementType == InventoryMovementTypes::release)
        return layaway;
    return manualAdjustment;
}

} // namespace korvel
