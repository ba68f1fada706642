/*
 * Shows the open receivables as a list and starts the two actions on them, paying one and entering
 * a new debt. The provider opened at the end of the constructor feeds showReceivables, which
 * updates the model and switches between list and empty message while keeping the keyboard focus
 * in place. Activating a row opens an account sheet, whose button leads on to the payment dialog.
 * Neither action touches the rows itself; changed data reaches the list through the provider.
 */
#include "modules/receivables/presentation/receivables_screen.h"

#include "services/app_services.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/receivables/presentation/manual_debt_dialog.h"
#include "modules/receivables/presentation/receivable_list_model.h"
#include "modules/receivables/presentation/receivable_payment_dialog.h"
#include "repositories/client_repository.h"
#include "repositories/customer_watches.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/row_list.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// A balance in the same colour as the amounts in the list, at the given size. The colour goes into
// the style sheet as the #rrggbb text that name() returns.
QLabel* owedAmountLabel(qint64 cents, int pixelSize, const QString& objectName)
{
    auto* label = new QLabel(Money::format(cents));
    label->setObjectName(objectName);
    label->setStyleSheet(
        QStringLiteral("font-weight: 800; font-size: %1px; color: %2;").arg(pixelSize).arg(ReceivableListModel::owedColour().name()));
    return label;
}

} // namespace

// Builds the page first and opens the provider last, because its callbacks use the view, the list,
// the model and the empty label.
ReceivablesScreen::ReceivablesScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _list(new QListView)
    , _model(new ReceivableListModel(this))
    , _empty(new QLabel)
{
    QVBoxLayout* body = setUpPage(this, QStringLiteral("receivablesScreen"), QStringLiteral("Cuentas por cobrar"));
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_view, 1);
    _newDebtButton = new FloatingActionButton(QStringLiteral("+  Nuevo adeudo"), this);
    _newDebtButton->setObjectName(QStringLiteral("newDebtButton"));
    connect(_newDebtButton, &QPushButton::clicked, this, &ReceivablesScreen::_createDebt);
    // Focus given to the screen as a whole lands on the new-debt button, which is there even when
    // the list is empty.
    setFocusProxy(_newDebtButton);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    // The bottom margin reserves the clearance height of the floating button, so it does not cover
    // the end of the list.
    contentLayout->setContentsMargins(24, 16, 24, FloatingActionButton::ClearanceHeight);
    _list->setObjectName(QStringLiteral("receivablesList"));
    auto* rows = new MenuRowDelegate(_list);
    rows->setMenuShown(false);
    setUpRowList(_list, _model, rows);
    contentLayout->addWidget(_list, 1);
    _empty->setObjectName(QStringLiteral("emptyReceivablesLabel"));
    _empty->setText(QStringLiteral("No hay cuentas pendientes."));
    _empty->setProperty("role", QStringLiteral("muted"));
    _empty->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(_empty, 1);
    _view->setContent(content);
    // The row number is resolved against the model at the moment of activation, so the entry is
    // the one shown then.
    openRowsOnActivation(_list, this, [this](int row) { _showAccount(_model->receivable(row)); });

    // The provider is tied to this screen as its context; an error replaces the content until the
    // next list calls showContent.
    openReceivablesProvider(
        services.db(), this, [this](const std::vector<ClientReceivable>& receivables) { showReceivables(receivables); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void ReceivablesScreen::showReceivables(const std::vector<ClientReceivable>& receivables)
{
    // A row that had the focus hands it to the row now at its place, so the keyboard stays in the list.
    const bool listFocused = _list->hasFocus();
    // Focus and current row have to be read before the model changes: a reset drops the current
    // index, and hiding a focused list moves the focus away. Without a current row this is -1.
    const int currentRow = _list->currentIndex().row();
    _model->setReceivables(receivables);
    const bool empty = receivables.empty();
    _empty->setVisible(empty);
    _list->setVisible(!empty);
    _view->showContent();
    // A refresh must not pull the focus from another widget, so nothing more happens unless the
    // list had it with a current row.
    if (!listFocused || currentRow < 0)
        return;
    // The last debt is gone and the list is hidden, so the focus moves to the one action left on
    // the page.
    if (empty) {
        _newDebtButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The index is still valid after an update in place and is then left alone. After a reset the
    // old position is used, limited to the last row: from row 4 with three rows left, min(4, 2)
    // selects row 2.
    if (!_list->currentIndex().isValid())
        _list->setCurrentIndex(_model->index(std::min(currentRow, _model->rowCount() - 1)));
    _list->setFocus(Qt::OtherFocusReason);
}

// Builds a sheet that shows the entry's values as they are now; later refreshes of the list do not
// change it.
void ReceivablesScreen::_showAccount(const ClientReceivable& entry)
{
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("accountSheet"));
    sheet->setWindowTitle(entry.client.name);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    auto* name = new QLabel(entry.client.name);
    name->setObjectName(QStringLiteral("accountClientLabel"));
    name->setProperty("role", QStringLiteral("heading"));
    auto* description = new QLabel(entry.receivable.description);
    description->setObjectName(QStringLiteral("accountDescriptionLabel"));
    description->setWordWrap(true);
    auto* balanceRow = new QHBoxLayout;
    auto* balanceCaption = new QLabel(QStringLiteral("Saldo "));
    balanceCaption->setStyleSheet(QStringLiteral("font-size: 20px;"));
    balanceRow->addWidget(balanceCaption);
    balanceRow->addWidget(owedAmountLabel(entry.receivable.balanceCents, 26, QStringLiteral("accountBalanceLabel")));
    balanceRow->addStretch();
    auto* pay = new QPushButton(QStringLiteral("Registrar abono"));
    pay->setObjectName(QStringLiteral("registerPaymentButton"));
    pay->setDefault(true);
    layout->addWidget(name);
    layout->addWidget(description);
    layout->addLayout(balanceRow);
    layout->addSpacing(8);
    layout->addWidget(pay);
    // The entry refers to a row inside the model, which a refresh can replace while the sheet is
    // open, so the button's handler keeps its own copy.
    const Receivable receivable = entry.receivable;
    connect(pay, &QPushButton::clicked, this, [this, sheet, receivable] {
        // Closes the sheet before the payment flow starts. The payment dialog gets the screen as
        // its parent, not the sheet, which deletes itself on closing.
        sheet->accept();
        showReceivablePaymentDialog(this, _services, receivable);
    });
    sheet->open();
    pay->setFocus();
}

// Reads the active clients afresh on each click, so the dialog offers the current ones, and opens
// it once they have arrived.
void ReceivablesScreen::_createDebt()
{
    _services.db()
        .run([](Repositories& r) { return r.clients().activeClients(); })
        .then(this,
              [this](const std::vector<Client>& clients) {
                  if (clients.empty()) {
                      SnackBar::showError(this, QStringLiteral("Primero registra un cliente."));
                      return;
                  }
                  auto* dialog = new ManualDebtDialog(clients, this);
                  dialog->setAttribute(Qt::WA_DeleteOnClose);
                  // The dialog may be accepted without yielding a debt; the empty optional then
                  // creates nothing.
                  connect(dialog, &QDialog::accepted, this, [this, dialog] {
                      if (const std::optional<ManualReceivable> debt = dialog->debt())
                          createDebt(*debt);
                  });
                  dialog->open();
                  dialog->setFocus();
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Stores a debt entered by hand. Success shows no message, as the new row in the list is the sign
// of it.
void ReceivablesScreen::createDebt(const ManualReceivable& debt)
{
    _services.db()
        .run([debt](Repositories& r) {
            // The captured debt is const inside the job, so a copy takes the device and user,
            // which the repositories know only while the job runs.
            ManualReceivable stamped = debt;
            stamped.deviceId = r.acting().deviceId;
            stamped.userId = r.acting().userId;
            return r.receivables().createManual(stamped);
        })
        .then(this, [](const Receivable&) {})
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
