/*
 * Takes a payment against one receivable in three steps that follow each other through callbacks.
 * The entry point looks up the device's open shift, a window-modal dialog then collects the amount
 * and the payment type, and accepting it hands the entry to the repository. The receivable and the
 * shift id travel as copies, so the balance limit and the shift are those known when the dialog
 * opened. AppServices travels by reference and has to outlive the context widget. Outcomes and
 * errors show in a snack bar over that widget.
 */
#include "modules/receivables/presentation/receivable_payment_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/receivables/presentation/payment_type_choice.h"
#include "repositories/cash_register_repository.h"
#include "repositories/receivables_repository.h"
#include "services/app_services.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Last step, run after the dialog was accepted: checks the text against the balance and stores the
// payment. The outcome arrives later through callbacks tied to the context.
void recordPayment(QWidget* context, AppServices& services, const Receivable& receivable, const QString& registerId,
                   const QString& amountText, const QString& paymentType)
{
    const std::optional<qint64> cents = EntryBounds::readAmount(amountText, AmountSign::NotNegative);
    // The balance itself is allowed, so a debt can be settled in full: with 750 cents owed, 750
    // passes while 0 and 751 are refused.
    if (!cents || *cents <= 0 || *cents > receivable.balanceCents) {
        SnackBar::showError(context, QStringLiteral("El monto del abono no es válido."));
        return;
    }
    // The job and its callbacks can run after this function has returned, so they get copies and
    // not the references passed in.
    const QString receivableId = receivable.id;
    const qint64 amount = *cents;
    services.db()
        .run([receivableId, registerId, amount, paymentType](Repositories& r) {
            // The signed-in user and this device, as the runner stamps them for the call.
            return r.receivables().recordPayment({.amountCents = amount,
                                                  .deviceId = r.acting().deviceId,
                                                  .paymentType = paymentType,
                                                  .receivableId = receivableId,
                                                  .registerId = registerId,
                                                  .userId = r.acting().userId});
        })
        .then(context, [context](const Receivable&) { SnackBar::show(context, QStringLiteral("Abono registrado.")); })
        .orElse(context, [context](const KorvelError& error) { SnackBar::showError(context, error.message()); });
}

// Builds the dialog for a shift already known to be open and returns without waiting for an
// answer; what happens next hangs on the accepted signal.
void openDialog(QWidget* context, AppServices& services, const Receivable& receivable, const QString& registerId)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("receivablePaymentDialog"));
    dialog->setWindowTitle(QStringLiteral("Registrar abono"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Registrar abono"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);

    auto* caption = new QLabel(QStringLiteral("Monto"));
    // Cents become a plain number without currency sign, so 750 shows as 7.50, and saving the
    // prefilled text unchanged pays the whole balance.
    auto* amount = new QLineEdit(QString::number(double(receivable.balanceCents) / 100.0, 'f', 2));
    amount->setObjectName(QStringLiteral("paymentAmountField"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    caption->setBuddy(amount);
    auto* balance = new QLabel(QStringLiteral("Saldo: ") + Money::format(receivable.balanceCents));
    balance->setObjectName(QStringLiteral("paymentBalanceLabel"));
    balance->setProperty("role", QStringLiteral("muted"));
    auto* choice = new PaymentTypeChoice;
    layout->addWidget(caption);
    layout->addWidget(amount);
    auto* amountError = FieldErrorLabel::forAmount(amount);
    layout->addWidget(amountError);
    layout->addWidget(balance);
    layout->addSpacing(8);
    layout->addWidget(choice);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelPaymentButton"));
    cancel->setProperty("flat", true);
    // Push buttons in a dialog are auto-default; without this, a focused Cancelar would take over
    // the Enter key from Guardar.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Guardar"));
    save->setObjectName(QStringLiteral("savePaymentButton"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Accepts only when the error label has nothing to refuse, otherwise the focus goes back to
    // the entry. The check against zero and the balance comes later, in recordPayment, once the
    // dialog has closed.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, amountError] {
        if (!amountError->focusIfRefused())
            dialog->accept();
    });
    const QPointer<QWidget> caller(context);
    // Both fields are read while the signal is being delivered; WA_DeleteOnClose leaves the
    // deletion to the event loop, so they still exist here.
    QObject::connect(dialog, &QDialog::accepted, context, [caller, &services, receivable, registerId, amount, choice] {
        if (caller)
            recordPayment(caller, services, receivable, registerId, amount->text(), choice->paymentType());
    });
    dialog->open();
    // With the prefilled amount selected, typing replaces it and Enter accepts it as it is.
    amount->setFocus();
    amount->selectAll();
}

} // namespace

void showReceivablePaymentDialog(QWidget* context, AppServices& services, const Receivable& receivable)
{
    const QString deviceId = services.deviceId();
    services.db()
        .run([deviceId](Repositories& r) { return r.cashRegisters().openRegister(deviceId); })
        .then(context,
              [context, &services, receivable](const std::optional<CashRegister>& shift) {
                  // No open shift means there is no register to book the payment in, so the flow
                  // ends before a dialog exists.
                  if (!shift) {
                      SnackBar::showError(context, QStringLiteral("Abre una caja antes de registrar el abono."));
                      return;
                  }
                  // Fixes the shift for this payment: its id is carried to recordPayment and not
                  // looked up again on saving.
                  openDialog(context, services, receivable, shift->id);
              })
        .orElse(context, [context](const KorvelError& error) { SnackBar::showError(context, error.message()); });
}

} // namespace korvel
