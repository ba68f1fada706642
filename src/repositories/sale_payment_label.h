#pragma once

#include "database/tables/sales_table.h"

#include <QString>

namespace korvel {

/**
 * The payment label of screens and tickets: "Efectivo", "Tarjeta", "Mixto", "Dólares", "Crédito", the
 * sale's other label (or "Otro" when it is absent or empty) for "other", and any other stored type as
 * stored.
 */
QString salePaymentLabel(const Sale& sale);

} // namespace korvel
