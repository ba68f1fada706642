#pragma once

#include "database/tables/audit_logs_table.h"

#include <QString>
#include <optional>

namespace korvel {

/** One row of the movements list or the owner activity view: the audit row and what its ids name. */
struct MovementEntry
{
    AuditLog log;
    /** Name of the product whose id is the row's entity id. */
    std::optional<QString> productName;
    /** Unit of that product (movements list only). */
    std::optional<QString> productUnit;
    /** Name of the acting user. */
    std::optional<QString> userName;
    /** Name of that product's category (movements list only). */
    std::optional<QString> categoryName;
    /** Type of the cash movement whose id is the row's entity id: "cash_in", "cash_out" or "refund". */
    std::optional<QString> cashMovementType;

    bool operator==(const MovementEntry&) const = default;
};

} // namespace korvel
