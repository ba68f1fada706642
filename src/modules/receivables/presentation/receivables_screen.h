#pragma once

#include "repositories/receivables_repository.h"

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class FloatingActionButton;

/**
 * "Cobranza": every open receivable with its client and balance, newest first, following every
 * change. A row opens the client's account with "Registrar abono"; "Nuevo adeudo" enters a debt by hand.
 * Payments go into this device's open shift (see showReceivablePaymentDialog).
 */
class ReceivablesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ReceivablesScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void showReceivables(const std::vector<ClientReceivable>& receivables);
    QWidget* row(const ClientReceivable& entry);
    /** The account of one client's receivable, as it was when opened, with "Registrar abono". */
    void _showAccount(const ClientReceivable& entry);
    /** "Nuevo adeudo" for one of the current clients; "Primero registra un cliente." without any. */
    void _createDebt();
    void createDebt(const ManualReceivable& debt);

    AppServices& _services;
    AsyncView* _view;
    FloatingActionButton* _newDebtButton;
};

} // namespace korvel
