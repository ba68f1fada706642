/*
 * Chooses the one page a signed-in user sees and replaces it when watched data changes the answer.
 * The constructor starts two watches, one on the user's row and one on this device's open shift;
 * their callbacks store what was read in members and call decide(). decide() works out a step from
 * those members, and show() builds the matching page unless that step is already on screen. The
 * pages are given no callback into the gate, so progress depends on the watched tables changing.
 */
#include "modules/login/presentation/opening_gate.h"

#include "korvel_register_shared/pin_hash.h"
#include "modules/login/presentation/admin_setup_screen.h"
#include "modules/login/presentation/opening_screen.h"
#include "modules/onboarding/presentation/interactive_tour.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace korvel {

namespace {

QWidget* centred(QWidget* content)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(content, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget* loadingPage()
{
    auto* spinner = new QProgressBar;
    // Equal minimum and maximum put the bar in Qt's indeterminate mode, since the length of the
    // wait is unknown.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinner->setTextVisible(false);
    return centred(spinner);
}

} // namespace

OpeningGate::OpeningGate(AppServices& services, QWidget* parent)
    : QStackedWidget(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("openingGate"));
    // The first-PIN step concerns the person who signed in, also after the main window went on as the
    // opener of the device's shift.
    const CurrentUserState& current = services.currentUser();
    const QString userId = current.signedInUserId().isEmpty() ? current.currentUserId() : current.signedInUserId();
    const QString deviceId = services.deviceId();
    services.db().watch<std::optional<User>>(
        UserRepository::watchedTables(), this,
        [userId](Repositories& repositories) { return repositories.users().getById(userId); },
        [this](const std::optional<User>& user) {
            _userLoaded = true;
            _user = user;
            decide();
        },
        [this](const KorvelError&) {
            _userLoaded = true;
            decide();
        });
    services.db().watch<std::optional<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [deviceId](Repositories& repositories) { return repositories.cashRegisters().openRegister(deviceId); },
        [this](const std::optional<CashRegister>& shift) {
            _registerLoaded = true;
            _register = shift;
            // A good read has to clear an earlier failure, or decide() would stay on the error
            // page.
            _registerError.reset();
            decide();
        },
        [this](const KorvelError& error) {
            _registerLoaded = true;
            _registerError = error.message();
            decide();
        });
    show(Step::Loading);
}

// The order of the tests is their priority. A temporary PIN is handled before the shift is looked
// at, so the setup page can appear while the shift is still loading and a shift error cannot cover
// it.
void OpeningGate::decide()
{
    if (!_userLoaded)
        return show(Step::Loading);
    if (_user && PinHash::isTemporary(_user->pinHash, _services.factoryPin()))
        return show(Step::AdminSetup);
    if (!_registerLoaded)
        return show(Step::Loading);
    if (_registerError)
        return show(Step::Error, *_registerError);
    show(_register ? Step::Main : Step::Opening);
}

// _step starts empty, so the first call builds a page even for Loading. An error is rebuilt each
// time because its message may differ.
void OpeningGate::show(Step step, const QString& error)
{
    // The same step keeps its screen, and with it what was typed or counted there.
    if (_step == step && step != Step::Error)
        return;
    _step = step;
    QWidget* page = nullptr;
    switch (step) {
    case Step::Loading:
        page = loadingPage();
        break;
    case Step::Error: {
        auto* label = new QLabel(QStringLiteral("Error: ") + error);
        label->setObjectName(QStringLiteral("openingErrorLabel"));
        page = centred(label);
        break;
    }
    case Step::AdminSetup:
        page = new AdminSetupScreen(_services);
        break;
    case Step::Opening:
        page = new OpeningScreen(_services, _services.deviceId());
        break;
    case Step::Main: {
        auto* shell = new AppShellScreen(_services);
        AppServices& services = _services;
        // The hook captures the shell and the services, not the gate.
        shell->setTourHook([shell, &services](std::function<void()> done) {
            maybeShowInteractiveTour(shell, services, std::move(done));
        });
        page = shell;
        break;
    }
    }
    // removeWidget() only takes a page out of the stack. deleteLater() postpones its destruction
    // to the event loop, so a page whose own action led here can finish running first.
    while (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    addWidget(page);
    setCurrentWidget(page);
    setFocusProxy(page);
    if (isVisible())
        page->setFocus();
}

} // namespace korvel
