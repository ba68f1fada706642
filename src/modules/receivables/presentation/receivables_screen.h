#pragma once

#include "repositories/receivables_repository.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListView;

namespace korvel {

class AppServices;
class AsyncView;
class FloatingActionButton;
class ReceivableListModel;

/**
 * "Cobranza": every open receivable with its client and balance, newest first, following every
 * change, painted by one delegate however many clients owe. A row (a click, Space or Enter) opens the
 * client's account with "Registrar abono"; "Nuevo adeudo" enters a debt by hand.
 * Payments go into this device's open shift (see showReceivablePaymentDialog).
 */
class ReceivablesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ReceivablesScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void showReceivables(const std::vector<ClientReceivable>& receivables);
    /** The account of one client's receivable, as it was when opened, with "Registrar abono". */
    void _showAccount(const ClientReceivable& entry);
    /** "Nuevo adeudo" for one of the current clients; "Primero registra un cliente." without any. */
    void _createDebt();
    void createDebt(const ManualReceivable& debt);

    AppServices& _services;
    AsyncView* _view;
    QListView* _list;
    ReceivableListModel* _model;
    QLabel* _empty;
    FloatingActionButton* _newDebtButton;
};

} // namespace korvel
