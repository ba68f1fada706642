#pragma once

#include "database/tables/receivables_table.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * "Registrar abono" for @p receivable over @p context (the calling screen, where its messages show):
 * first reads this device's open shift; without one it shows "Abre una caja antes de registrar el
 * abono." and opens nothing. The dialog offers "Monto" (prefilled with the balance, such as 7.50) and
 * the payment type. "Guardar" closes it and, for an amount above 0 and within the balance shown,
 * records the payment in that shift as the signed-in user on this device ("Abono registrado." or the
 * refusal's message); any other amount shows "El monto del abono no es válido.". Returns at once; the
 * dialog is a child of @p context (object name "receivablePaymentDialog") and deletes itself.
 */
void showReceivablePaymentDialog(QWidget* context, AppServices& services, const Receivable& receivable);

} // namespace korvel
