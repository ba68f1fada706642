#pragma once

#include "korvel_errors/korvel_error.h"

namespace korvel {

/**
 * A stock decrement that would leave the stock below zero, or a sale of more than may be sold. Screens
 * show message() unchanged.
 */
class InsufficientInventoryException : public KorvelError
{
public:
    using KorvelError::KorvelError;

    /** The message of a move refused by the negative-stock rule. */
    static QString negativeStockMessage() { return QStringLiteral("La operación dejaría el inventario en negativo."); }
};

} // namespace korvel
