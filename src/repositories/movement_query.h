#pragma once

#include "database/movement_filter.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

/** The arguments of the movements list; equal queries show the same rows. */
struct MovementQuery
{
    MovementFilter filter = MovementFilter::all;
    /** Rows stamped at or after this moment, when given. */
    std::optional<QDateTime> from;
    /** Rows stamped before this moment (exclusive), when given. */
    std::optional<QDateTime> to;
    /**
     * Text searched in the product name, the category name and the reason; trimmed, and nothing is
     * searched when it is blank. "%" and "_" act as wildcards.
     */
    QString query;
    /** Only rows of this acting user, when given. */
    std::optional<QString> userId;

    bool operator==(const MovementQuery&) const = default;
};

} // namespace korvel
