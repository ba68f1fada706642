/*
 * Asks for an amount and a reason, and records them as one cash movement of a shift. The type
 * decides the title, the reasons on offer and whether scanned text is watched for. Pressing the
 * record button checks the amount, gathers the fields into a NewCashMovement and hands the write
 * to the database runner. The outcome comes back as text: an empty one closes the dialog, and any
 * other is shown under the amount so that the cashier can correct it.
 */
#include "modules/cash_register/presentation/cash_movement_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "modules/cash_register/application/cash_amount_refusal.h"
#include "modules/cash_register/application/cash_movement_reason.h"
#include "repositories/cash_register_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/scanned_text_watch.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

// Returns while the dialog is still open, before anything is recorded. The dialog deletes itself
// when it closes, so a caller must not keep the pointer past that moment. @p services is held by
// reference and has to outlive the dialog.
QDialog* showCashMovementDialog(AppServices& services, QWidget* parent, const QString& shiftId, const QString& type)
{
    const CashMovementKind kind = CashMovementKind::of(type);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("cashMovementDialog"));
    dialog->setWindowTitle(kind.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(kind.title);
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    auto* amount = new QLineEdit;
    amount->setObjectName(QStringLiteral("amountLineEdit"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(QStringLiteral("Monto"), amount);
    FieldErrorLabel* amountError
        = FieldErrorLabel::watching(amount, [](const QString& text) {
              // A blank field is left without a message while the cashier edits. The press of the
              // button applies cashAmountRefusal() without this exception.
              return text.trimmed().isEmpty() ? QString() : cashAmountRefusal(text, CashAmountUse::Movement);
          });
    form->addRow(amountError);
    // A cash in reads its amount as it always has.
    ScannedTextWatch* scanned = kind.takesOut ? new ScannedTextWatch(amount) : nullptr;
    auto* reason = new QComboBox;
    reason->setObjectName(QStringLiteral("reasonComboBox"));
    reason->addItems(kind.reasons);
    form->addRow(QStringLiteral("Motivo"), reason);
    auto* supplier = new QLineEdit;
    supplier->setObjectName(QStringLiteral("supplierLineEdit"));
    form->addRow(QStringLiteral("Proveedor"), supplier);
    auto* freeReason = new QLineEdit;
    freeReason->setObjectName(QStringLiteral("freeReasonLineEdit"));
    form->addRow(QStringLiteral("Especifica el motivo"), freeReason);
    layout->addLayout(form);

    // The extra inputs hide and show with the reason; what was typed in them stays. The dialog fits the rows
    // it shows, rather than leaving the room of a hidden one above the title.
    auto refresh = [dialog, form, reason, supplier, freeReason] {
        // The rows are chosen by the visible text of the reason, so these two words must stay
        // equal to the entries in kind.reasons. With any other reason both rows are hidden.
        form->setRowVisible(supplier, reason->currentText() == u"Pago a proveedor");
        form->setRowVisible(freeReason, reason->currentText() == u"Otro");
        if (dialog->isVisible())
            dialog->adjustSize();
    };
    QObject::connect(reason, &QComboBox::currentIndexChanged, dialog, refresh);
    // The reasons were added before the signal was connected, so the first selection has to be
    // applied by hand. The dialog is not visible yet and is therefore not resized.
    refresh();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* record = new BusyButton(QStringLiteral("Registrar"));
    record->setObjectName(QStringLiteral("registerMovementButton"));
    // Enter in one of the line edits presses this button. Cancel gives up its auto-default role
    // above so that it does not compete for that key.
    record->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    const QString deviceId = services.deviceId();
    // The shift, type and device are copied into the handler, because the references passed to the
    // function may be gone when the button is pressed. With the dialog as context, the connection
    // ends when the dialog is destroyed.
    QObject::connect(record, &QPushButton::clicked, dialog,
                     [&services, dialog, record, amount, amountError, scanned, reason, supplier, freeReason, shiftId,
                      type, deviceId] {
                         // Busy while recording: a second press in that moment records nothing more.
                         if (record->isBusy())
                             return;
                         // A code scanned here (F8 pressed for a key beside it) is never an amount, whatever it reads as.
                         amountError->setMessage(scanned != nullptr && scanned->holdsScan()
                                                     ? scannedAmountRefusal(amount->text())
                                                     : cashAmountRefusal(amount->text(), CashAmountUse::Movement));
                         // Stops on either kind of refusal set above. The watch exists only for
                         // movements that take cash out, hence the null test before it is asked
                         // about a scan.
                         if (amountError->focusIfRefused())
                             return;
                         // The value is used below without a test, so text that readAmount()
                         // cannot read must already have been refused. Any change to
                         // cashAmountRefusal() has to keep the two in agreement.
                         const std::optional<qint64> cents = EntryBounds::readAmount(amount->text(), AmountSign::NotNegative);
                         NewCashMovement movement {
                             .registerId = shiftId,
                             .type = type,
                             .amountCents = *cents,
                             .reason = cashMovementReason(reason->currentText(), supplier->text(), freeReason->text()),
                             .userId = services.currentUser().currentUserId(),
                             .deviceId = deviceId};
                         // The drawer's refusal is said under the amount, the dialog open; any other failure as
                         // every busy button says it.
                         runBusy(record, QStringLiteral("Registrando..."),
                                 services.db().run([movement](Repositories& repositories) -> QString {
                                     // Only the drawer's refusal is turned into text here. Other
                                     // exceptions leave this function and never reach the amount's
                                     // label as a message.
                                     try {
                                         repositories.cashRegisters().addMovement(movement);
                                     } catch (const CashOutPastDrawerError& refusal) {
                                         return refusal.message();
                                     }
                                     // An empty text is the sign of success that the handler below
                                     // relies on.
                                     return {};
                                 }),
                                 [dialog, amountError](const QString& refusal) {
                                     // Setting an empty message also clears an earlier refusal;
                                     // with nothing refused the dialog is accepted. Otherwise the
                                     // focus returns to the amount and what was typed stays.
                                     amountError->setMessage(refusal);
                                     if (!amountError->focusIfRefused())
                                         dialog->accept();
                                 });
                     });
    dialog->open();
    amount->setFocus();
    return dialog;
}

} // namespace korvel
