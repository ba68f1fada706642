#pragma once

#include <QString>

namespace korvel {

/** What a typed cash amount is for: the opening float may be 0, a cash movement must be above it. */
enum class CashAmountUse
{
    OpeningFloat,
    Movement,
};

/**
 * Why @p text cannot be stored as a cash amount for @p use, in Spanish, to show under its field: empty or
 * unreadable text, an amount past the largest one, below zero, or 0 for a movement. Empty when it can.
 */
QString cashAmountRefusal(const QString& text, CashAmountUse use);

/** Why @p text, which came in as a scanner's code, is not taken as a cash amount, in Spanish. */
QString scannedAmountRefusal(const QString& text);

} // namespace korvel
