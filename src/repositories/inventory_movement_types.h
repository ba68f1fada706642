#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** The movement_type vocabulary of stock audit rows. */
class InventoryMovementTypes
{
public:
    static inline const QString sale = QStringLiteral("sale");
    static inline const QString saleCancellation = QStringLiteral("sale_cancellation");
    static inline const QString saleReturn = QStringLiteral("return");
    static inline const QString receipt = QStringLiteral("receipt");
    static inline const QString production = QStringLiteral("production");
    static inline const QString adjustmentIn = QStringLiteral("adjustment_in");
    static inline const QString adjustmentOut = QStringLiteral("adjustment_out");
    static inline const QString reservation = QStringLiteral("reservation");
    static inline const QString release = QStringLiteral("release");

    /**
     * The movement type of a move without one, from the start of its reason ("Venta ", "Cancelación de
     * venta ", "Devolución venta ", "Entrada de inventario", "Producción diaria", case-sensitive), else
     * adjustment_in for a delta of zero or more and adjustment_out below zero.
     */
    static QString fallback(const std::optional<QString>& reason, double delta);

    /**
     * The movement type of a stock set to a counted or replaced quantity: adjustment_out when @p after is
     * lower than @p before, else adjustment_in.
     */
    static QString forCount(double before, double after);
};

/** The source_type vocabulary of stock audit rows. */
class InventorySourceTypes
{
public:
    static inline const QString sale = QStringLiteral("sale");
    static inline const QString saleReturn = QStringLiteral("sale_return");
    static inline const QString inventoryEntry = QStringLiteral("inventory_entry");
    static inline const QString production = QStringLiteral("production");
    static inline const QString layaway = QStringLiteral("layaway");
    static inline const QString manualAdjustment = QStringLiteral("manual_adjustment");

    /** The source type that follows from a movement type; manual_adjustment for any other. */
    static QString forMovement(const QString& movementType);
};

} // namespace korvel
