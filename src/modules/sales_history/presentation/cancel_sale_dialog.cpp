/*
 * Collects a reason and hands it to the caller, which does the cancelling. confirm() locks the
 * button and emits confirmed(); from then on the dialog waits, and showFailure() is what unlocks
 * it for another try. The button and Enter in the reason field lead to the same confirm(), so its
 * checks cover both.
 */
#include "modules/sales_history/presentation/cancel_sale_dialog.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

CancelSaleDialog::CancelSaleDialog(qint64 refundCents, bool cardPart, QWidget* parent)
    : QDialog(parent)
    , _reason(new QLineEdit)
    , _confirm(new BusyButton(QStringLiteral("Confirmar cancelación")))
{
    setObjectName(QStringLiteral("cancelSaleDialog"));
    setWindowTitle(QStringLiteral("Cancelar venta"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Cancelar venta"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    auto* refund = new QLabel(QStringLiteral("Se reintegrará inventario y se registrará un reembolso de ")
                              + Money::format(refundCents) + QStringLiteral("."));
    refund->setObjectName(QStringLiteral("cancelRefundLabel"));
    refund->setWordWrap(true);
    layout->addWidget(refund);
    // The bank terminal's part is only a reminder to the cashier; nothing here reverses a card
    // payment.
    if (cardPart) {
        auto* note = new QLabel(QStringLiteral("La parte pagada con tarjeta también debe revertirse en la terminal "
                                               "bancaria."));
        note->setObjectName(QStringLiteral("cancelCardNoteLabel"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    _reason->setObjectName(QStringLiteral("cancelReasonLineEdit"));
    _reason->setPlaceholderText(QStringLiteral("Motivo (obligatorio)"));
    layout->addWidget(new QLabel(QStringLiteral("Motivo (obligatorio)")));
    layout->addWidget(_reason);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* back = new QPushButton(QStringLiteral("Volver"));
    back->setObjectName(QStringLiteral("cancelBackButton"));
    // Push buttons in a QDialog are auto-default, so without this Enter in the reason field could
    // press "Volver" and close the dialog.
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(back);
    _confirm->setObjectName(QStringLiteral("confirmCancelButton"));
    _confirm->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #C62828; font-weight: 700; }"));
    connect(_confirm, &QPushButton::clicked, this, &CancelSaleDialog::confirm);
    connect(_reason, &QLineEdit::returnPressed, this, &CancelSaleDialog::confirm);
    buttons->addWidget(_confirm);
    layout->addLayout(buttons);
    // The cashier can type the reason at once, without clicking the field.
    _reason->setFocus();
}

void CancelSaleDialog::confirm()
{
    const QString reason = _reason->text().trimmed();
    // A second click or Enter while the first request is pending stops here, so confirmed() isn't
    // emitted twice for one attempt.
    if (reason.isEmpty() || _confirm->isBusy())
        return;
    // Busy is set before the signal: a receiver that fails at once calls showFailure() inside the
    // emit, and setting it afterwards would leave the button locked.
    _confirm->setBusy(true, QStringLiteral("Cancelando..."));
    Q_EMIT confirmed(reason);
}

void CancelSaleDialog::showFailure(const QString& message)
{
    // Lets confirm() past its busy check again; the typed reason is left as it was.
    _confirm->setBusy(false);
    SnackBar::showError(this, message);
    _reason->setFocus();
}

} // namespace korvel
