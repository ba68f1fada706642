/*
 * Runs the change of shift in three steps: check for a blocking transition on the database worker,
 * let the incoming user identify with a PIN, then store the change and switch the current user.
 * The steps are chained by callbacks, so each one starts only when the one before has succeeded.
 * The base panel holds the shift and the button, and its stored cash count is required throughout.
 */
#include "modules/cash_register/presentation/shift_change_screen.h"

#include "korvel_register_shared/cash_count.h"
#include "modules/users/presentation/user_picker_dialogs.h"
#include "repositories/shift_change.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/root_navigator.h"

#include <QPointer>

namespace korvel {

namespace {

const QString pendingTransitionMessage
    = QStringLiteral("Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno.");

} // namespace

// The designated initialisers must follow the order of the fields in Texts. The base class creates
// the button, so it can be connected in the body.
ShiftChangeScreen::ShiftChangeScreen(AppServices& services, const CashRegister& shift, QWidget* parent)
    : ShiftEndPanel(services, shift,
                    {.objectName = QStringLiteral("shiftChangeScreen"),
                     .title = QStringLiteral("Cambio de turno"),
                     .watchedNote = QStringLiteral("El turno puede cambiar ahora. El conteo pendiente se atribuirá "
                                                   "al turno saliente aunque el nuevo cajero ya venda."),
                     .watchedNoteColour = QColor(0xEF6C00),
                     .buttonText = QStringLiteral("Confirmar cambio de turno")},
                    parent)
{
    connect(actionButton(), &QPushButton::clicked, this, &ShiftChangeScreen::startShiftChange);
    refreshButton();
}

// One call from the constructor is enough: hasCount() looks at the panel's own copy of the shift,
// which does not change while the screen is open.
void ShiftChangeScreen::refreshButton()
{
    // Watched products still to count do not block a change: they leave a pending transition.
    actionButton()->setAvailable(hasCount());
}

void ShiftChangeScreen::startShiftChange()
{
    if (!storedCashCount(shift().countBreakdownJson) || actionButton()->isBusy())
        return;
    const QString shiftId = shift().id;
    const QString deviceId = _services.deviceId();
    // A pending transition blocks before anybody is asked for a PIN.
    _services.db()
        .run([shiftId, deviceId](Repositories& repositories) {
            // A change that needs no transition of its own goes ahead even when an older one is
            // pending on the device, because the second test runs only if the first is true.
            return shiftChangeNeedsTransition(repositories, shiftId)
                && repositories.watchedProducts().hasPendingTransitionForDevice(deviceId);
        })
        .then(this,
              [this](bool blocked) {
                  if (blocked) {
                      SnackBar::showError(this, pendingTransitionMessage);
                      return;
                  }
                  // The picker answers later, when this screen may already be destroyed; the
                  // guarded pointer is then null and nothing happens. An empty user also ends the
                  // change here.
                  QPointer<ShiftChangeScreen> self(this);
                  pickUserWithPin(this, _services, [self](const std::optional<User>& user) {
                      if (self && user)
                          self->handOverTo(user->id);
                  });
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void ShiftChangeScreen::handOverTo(const QString& incomingUserId)
{
    const std::optional<CashCount> count = storedCashCount(shift().countBreakdownJson);
    if (!count)
        return;
    // Everything the worker needs is gathered by value on the interface thread. The current user
    // is read now, while it is still the outgoing one.
    const ShiftChangeRequest request {shift(), *count, _services.deviceId(), _services.currentUser().currentUserId(),
                                      incomingUserId};
    runBusy(actionButton(), QStringLiteral("Cambiando turno..."),
            _services.db().run([request](Repositories& repositories) { return changeShift(repositories, request); }),
            [this, incomingUserId](const ShiftChangeResult&) {
                // Only after the commit does the application act as the incoming user.
                _services.currentUser().setCurrentUserId(incomingUserId);
                // Pops only when this screen is on top, since otherwise another page would be
                // removed in its place.
                if (RootNavigator* navigator = RootNavigator::of(this); navigator && navigator->top() == this)
                    navigator->pop();
            });
}

} // namespace korvel
