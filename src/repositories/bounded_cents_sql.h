#pragma once

#include "korvel_register_shared/entry_bounds.h"

#include <QString>

namespace korvel {

/**
 * SQL for the sum of the cents in @p expression over a query's rows, 0 without rows. Each row counts at
 * most EntryBounds::MaximumAmountCents either way: new amounts never pass it, and an amount stored before
 * the bound held (up to 2^63) would otherwise make SQLite's checked sum fail with "integer overflow" and
 * leave a shift that can never be closed. @p expression is SQL text of this program, never outside input.
 */
inline QString boundedCentsSum(const QString& expression)
{
    const QString bound = QString::number(EntryBounds::MaximumAmountCents);
    return QStringLiteral("coalesce(sum(max(min(%1, %2), -%2)), 0)").arg(expression, bound);
}

/**
 * SQL for the exact sum of cents worked out per row (a line's cost: its cost when sold times its quantity),
 * 0 without rows. Nothing is clipped: a computed amount may pass the largest amount that may be entered
 * (two units costing more than half of it) and still be true, and sums of such amounts fit 64 bits by far.
 * A sum past 64 bits fails the read instead of answering a wrong figure. @p expression is SQL text of this
 * program, never outside input.
 */
inline QString exactCentsSum(const QString& expression)
{
    return QStringLiteral("coalesce(sum(%1), 0)").arg(expression);
}

} // namespace korvel
