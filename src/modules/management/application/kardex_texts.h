#pragma once

#include "repositories/kardex_entry.h"

#include <QString>
#include <optional>

namespace korvel {

/** The texts of the kardex page: quantities, movement names, field names and recorded values. */
class KardexTexts
{
public:
    static inline const QString dayFormat = QStringLiteral("dd/MM/yyyy");
    static inline const QString dateFormat = QStringLiteral("dd/MM/yyyy HH:mm");

    /** Whole numbers without decimals (5, -3, 0); others rounded to three decimals, trailing zeros dropped. */
    static QString qty(double value);
    /** The Spanish name of a movement type; "Movimiento de inventario" for any other. */
    static QString movementLabel(const QString& movementType);
    /** The Spanish name of a movement's source document; "Otro" for a kind this version does not know. */
    static QString sourceLabel(const QString& sourceType);
    /** The Spanish name of a changed field; "Actividad" for a row without one, else the name itself. */
    static QString fieldLabel(const std::optional<QString>& fieldName);
    /** A recorded value: money for "...Cents", a percent for "...Bps", "Sin valor" when empty. */
    static QString auditValue(const std::optional<QString>& fieldName, const std::optional<QString>& value);
    /**
     * The entry's movement type, or the one its reason and change imply when the row has none. An
     * adjustment reads by the sign of its change ("adjustment_out" when the stock went down).
     */
    static QString movementType(const KardexEntry& entry);
};

} // namespace korvel
