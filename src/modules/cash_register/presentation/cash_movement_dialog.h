#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace korvel {

class AppServices;

/**
 * Opens "Entrada de dinero" ("cash_in") or "Salida de dinero" (any other type, stored as given) over
 * @p parent for the open shift @p shiftId: amount, reason and, for some reasons, supplier or free text.
 * "Registrar" records one movement as the current user on this device and closes the dialog. An amount it
 * cannot take is refused under the field and nothing is stored: one that is not above zero, a cash out past the
 * shift's expected cash, and a code a scanner typed into a cash out's amount. The dialog deletes itself when closed: connect to its finished()
 * signal to act afterwards (the selling screen gives the focus back to its search field).
 */
QDialog* showCashMovementDialog(AppServices& services, QWidget* parent, const QString& shiftId, const QString& type);

} // namespace korvel
