#pragma once

#include "database/tables/sale_items_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"
#include "korvel_register_shared/sale_receipt_amounts.h"

#include <QList>

namespace korvel {

/**
 * The receipt amounts of one stored sale with its lines (in line order) and its return rows. A cancelled
 * sale whose returns do not already bring its net to 0 comes out as nothing kept: every line (0, 0, 0),
 * refunded = its total, net 0.
 */
SaleReceiptAmounts saleReceiptAmountsFor(const Sale& sale, const QList<SaleItem>& items,
                                         const QList<SaleReturn>& returns);

/** What the customer handed over at the time of the sale, by payment type, in cents. */
qint64 receivedTotalForSale(const Sale& sale);

} // namespace korvel
