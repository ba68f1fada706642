#pragma once

#include "database/tables/audit_logs_table.h"

#include <QString>
#include <optional>

namespace korvel {

/** One field change of a product or of its family, with the name of the user who made it. */
struct ProductAuditEntry
{
    AuditLog log;
    /** Absent when the row names no user or the user row is gone. */
    std::optional<QString> userName;

    bool operator==(const ProductAuditEntry&) const = default;
};

} // namespace korvel
