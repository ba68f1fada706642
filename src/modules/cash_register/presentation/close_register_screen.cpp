/*
 * Closes a shift in steps, each of which can stop it. The button becomes available when the checks
 * of the base panel are met; pressing it reads the stored count and asks the database about
 * pending batches. If there are none, a confirmation dialog opens, and accepting it writes the
 * close. The count is passed along from the first step to the last, so the cash written is the
 * cash read when the button was pressed.
 */
#include "modules/cash_register/presentation/close_register_screen.h"

#include "korvel_register_shared/cash_count.h"
#include "modules/cash_register/presentation/register_closed_dialog.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "repositories/cash_register_repository.h"
#include "services/active_ticket_state.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/titled_message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace korvel {

CloseRegisterScreen::CloseRegisterScreen(AppServices& services, const CashRegister& shift, QWidget* parent)
    : ShiftEndPanel(services, shift,
                    {.objectName = QStringLiteral("closeRegisterScreen"),
                     .title = QStringLiteral("Cerrar caja"),
                     .watchedNote = QStringLiteral("Falta contar los productos vigilados desde la pantalla de Corte."),
                     .watchedNoteColour = toneColour(ReportTone::warning),
                     .buttonText = QStringLiteral("Confirmar cierre de caja")},
                    parent)
{
    // The signal reports later changes of the checks, and the direct call below sets the button
    // for the state at the start.
    connect(this, &ShiftEndPanel::checksChanged, this, &CloseRegisterScreen::refreshButton);
    connect(actionButton(), &QPushButton::clicked, this, &CloseRegisterScreen::startClose);
    refreshButton();
}

// Both checks are needed: a stored cash count, and no watched products still waiting to be
// counted.
void CloseRegisterScreen::refreshButton()
{
    actionButton()->setAvailable(hasCount() && !watchedMissing());
}

// Reads the count from the shift's stored JSON and goes no further without one. The button's state
// is tested here too, so a call that arrives while it is unavailable or busy does nothing. The
// pending batch query runs asynchronously, and the rest continues in its result handler.
void CloseRegisterScreen::startClose()
{
    const std::optional<CashCount> count = storedCashCount(shift().countBreakdownJson);
    if (!count || !actionButton()->isAvailable() || actionButton()->isBusy())
        return;
    const QString shiftId = shift().id;
    _services.db()
        .run([shiftId](Repositories& repositories) {
            return repositories.cashRegisters().hasPendingHolvanoBatch(shiftId);
        })
        .then(this,
              [this, count = *count](bool pending) {
                  if (!pending) {
                      confirmAndClose(count);
                      return;
                  }
                  // This dialog offers no way to go on with the close. After the batch is accepted
                  // the user presses the button again, which repeats the query.
                  QMessageBox* box
                      = titledMessageBox(this, QStringLiteral("pendingBatchDialog"),
                                         QStringLiteral("Hay ventas de Holvane pendientes"), pendingBatchAdvice());
                  box->addButton(QStringLiteral("Entendido"), QMessageBox::AcceptRole);
                  box->open();
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Both texts share the same ending and differ in who has to act: the user, or an administrator
// when the user lacks the "devices" right.
QString CloseRegisterScreen::pendingBatchAdvice() const
{
    const QString why = QStringLiteral(" Así las ventas, tickets y pagos a proveedores quedarán dentro de este "
                                       "mismo turno.");
    // The batch is accepted on the devices tab, which only users with that right can open.
    if (_services.currentUser().currentUserCan(QStringLiteral("devices")))
        return QStringLiteral("Antes de cerrar esta caja, entra a Dispositivos y acepta el lote pendiente de "
                              "Korvel Holvane.")
            + why;
    return QStringLiteral("Antes de cerrar esta caja, pide a un administrador que acepte en Dispositivos el lote "
                          "pendiente de Korvel Holvane.")
        + why;
}

// Asks for confirmation and closes the shift if it is given. The dialog is opened without
// blocking, so the work happens in its finished handler, after this method has returned.
void CloseRegisterScreen::confirmAndClose(const CashCount& count)
{
    QString text = QStringLiteral("Una vez cerrada no se puede regresar a corregir el conteo. Revisa que todo esté "
                                  "bien antes de confirmar.");
    // The till's codes held for a new ticket go with the shift: said here, while they can still be sold.
    const QStringList waiting = _services.activeTicket().scansAwaitingTicket();
    // The paragraph is added when at least one code is waiting. Codes 111 and 222 would end the
    // text with "111 · 222."
    if (!waiting.isEmpty())
        text += QStringLiteral("\n\nAl cerrar se descartan los códigos que esperan un ticket nuevo en Ventas: ")
            + waiting.join(QStringLiteral(" · ")) + u'.';
    QMessageBox* box = titledMessageBox(this, QStringLiteral("confirmCloseDialog"), QStringLiteral("¿Cerrar la caja?"), text);
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(QStringLiteral("Sí, cerrar caja"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmCloseButton"));
    box->setDefaultButton(yes);
    // The signal also fires when the dialog is cancelled or dismissed, so the clicked button
    // decides. The count is captured by value because the reference passed in may be gone by then.
    connect(box, &QMessageBox::finished, this, [this, box, yes, count] {
        if (box->clickedButton() != yes)
            return;
        const CashRegister row = shift();
        const QString json = count.toJsonString();
        const qint64 counted = count.totalCents();
        const QString userId = _services.currentUser().currentUserId();
        // The button shows the progress and counts as busy while the close runs, which makes
        // startClose() ignore further presses.
        runBusy(actionButton(), QStringLiteral("Cerrando..."),
                _services.db().run([row, counted, json, userId](Repositories& repositories) {
                    return repositories.cashRegisters().close(row, counted, json, userId);
                }),
                [this](const CashRegister& closed) {
                    // The shift is closed now, so the button is made unavailable before the
                    // closing dialog opens with the row the repository returned.
                    actionButton()->setAvailable(false);
                    (new RegisterClosedDialog(_services, closed, this))->open();
                });
    });
    box->open();
}

} // namespace korvel
