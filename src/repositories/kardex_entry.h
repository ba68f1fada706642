#pragma once

#include "database/tables/audit_logs_table.h"

#include <QString>
#include <optional>

namespace korvel {

/** One stock movement of a product or of its family's shared stock, read back from its audit row. */
struct KardexEntry
{
    AuditLog log;
    /** The stock before the movement (the row's old value). */
    double quantityBefore = 0;
    /** The stock after the movement (the row's new value). */
    double quantityAfter = 0;
    /** Absent when the row names no user or the user row is gone. */
    std::optional<QString> userName;
    /** Display name of the product the movement concerns; absent when the row names none or it is gone. */
    std::optional<QString> relatedProductName;

    /**
     * The entry of a stock row, or nothing when its old or new value is absent or no decimal number
     * (such rows are left out of the kardex).
     */
    static std::optional<KardexEntry> fromRow(AuditLog log, std::optional<QString> relatedProductName,
                                              std::optional<QString> userName);

    /** What came in: the rise of the stock, 0 when it did not rise. */
    double entrada() const;
    /** What went out: the drop of the stock, 0 when it did not drop. */
    double salida() const;

    bool operator==(const KardexEntry&) const = default;
};

} // namespace korvel
