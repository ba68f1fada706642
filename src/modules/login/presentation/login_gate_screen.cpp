/*
 * Runs the login page: a stack that holds the user and PIN form and, once somebody is in, the
 * OpeningGate on top of it. A database watch feeds showUsers(), which refills the user box and the
 * hint. login() checks the PIN and afterCheck() acts on the outcome: it reports a refusal, moves
 * the user's shift to this device, or calls enter(). _busy spans each asynchronous chain, so one
 * login runs at a time. While the form is current, the focus handlers bring a lost focus back to
 * the PIN field.
 */
#include "modules/login/presentation/login_gate_screen.h"

#include "korvel_register_shared/pin_hash.h"
#include "modules/login/application/login_check.h"
#include "modules/login/presentation/local_recovery_dialog.h"
#include "modules/login/presentation/opening_gate.h"
#include "repositories/cash_register_repository.h"
#include "repositories/pin_check_read.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/centred_column.h"
#include "shared/widgets/pin_field.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString wrongPinMessage = QStringLiteral("PIN incorrecto");

} // namespace

// Has two paths. A session that is already authenticated gets just the gate, with no form, watch
// or signal connections. Otherwise the form is built first, because the focus proxy and the watch
// callbacks use its widgets.
LoginGateScreen::LoginGateScreen(AppServices& services, QWidget* parent)
    : QStackedWidget(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("loginGateScreen"));
    setProperty("korvelPage", true);
    // Remembers who last logged in here, so showUsers() can preselect that user once the list
    // arrives.
    if (services.preferences().contains(PreferenceKey::LastLoginUserId))
        _selectedUserId = services.preferences().stringValue(PreferenceKey::LastLoginUserId);

    if (services.currentUser().isAuthenticated()) {
        // Signed in already (the page was built again): the gate takes over at once.
        addWidget(new OpeningGate(services));
        return;
    }
    _form = buildForm();
    addWidget(_form);
    setFocusProxy(_pin);

    // The users and the personal PIN flag are read in the same closure and delivered together, so
    // the list and the hint are worked out from one result.
    services.db().watch<LoginUsers>(
        UserRepository::watchedTables(), this,
        [](Repositories& repositories) {
            return LoginUsers {repositories.users().active(), repositories.users().hasPersonalPin()};
        },
        [this](const LoginUsers& users) { showUsers(users); },
        [this](const KorvelError& error) { _usersView->showError(error.message()); });
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &LoginGateScreen::updateTitle);
    connect(qApp, &QApplication::focusChanged, this, &LoginGateScreen::onFocusChanged);
    // The profile may already be loaded, and changed only reports later updates.
    updateTitle();
}

LoginGateScreen::~LoginGateScreen()
{
    // Dialogs still open are deleted with this page and move the focus while this object is half gone.
    disconnect(qApp, nullptr, this, nullptr);
}

// Creates the form and fills in the member pointers the other methods work with. The empty-list
// label and the login card both sit inside the AsyncView, and showUsers() shows one or the other.
QWidget* LoginGateScreen::buildForm()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = centredColumn(page, 420);
    layout->addStretch();

    auto* icon = new QLabel;
    icon->setPixmap(iconPixmap(style()->standardIcon(QStyle::SP_ComputerIcon), 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("businessNameLabel"));
    _title->setProperty("role", QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    layout->addWidget(_title);
    auto* line = new QLabel(QStringLiteral("Selecciona tu usuario e ingresa tu PIN."));
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);

    auto* users = new QWidget;
    auto* usersLayout = new QVBoxLayout(users);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    _noUsers = new QLabel(QStringLiteral("No hay usuarios activos."));
    _noUsers->setAlignment(Qt::AlignCenter);
    usersLayout->addWidget(_noUsers);

    _card = new QFrame;
    _card->setObjectName(QStringLiteral("loginCard"));
    auto* card = new QVBoxLayout(_card);
    card->addWidget(new QLabel(QStringLiteral("Usuario")));
    _userBox = new QComboBox;
    _userBox->setObjectName(QStringLiteral("userComboBox"));
    card->addWidget(_userBox);
    card->addWidget(new QLabel(QStringLiteral("PIN")));
    _pin = createPinField(QStringLiteral("pinLineEdit"));
    card->addWidget(_pin);
    _hint = new QLabel;
    _hint->setObjectName(QStringLiteral("factoryPinHintLabel"));
    _hint->setWordWrap(true);
    _hint->setProperty("role", QStringLiteral("muted"));
    card->addWidget(_hint);
    _enterButton = new BusyButton(QStringLiteral("Entrar"));
    _enterButton->setObjectName(QStringLiteral("enterButton"));
    card->addWidget(_enterButton);
    auto* recover = new QPushButton(QStringLiteral("Recuperar acceso"));
    recover->setObjectName(QStringLiteral("recoverAccessButton"));
    recover->setFlat(true);
    recover->setAutoDefault(false);
    card->addWidget(recover);
    usersLayout->addWidget(_card);

    _usersView = new AsyncView(users);
    layout->addWidget(_usersView);
    layout->addStretch();

    // activated comes from a choice by the user, not from setCurrentIndex(), so refilling the list
    // does not run this. The typed PIN belonged to the previous user and is cleared.
    connect(_userBox, &QComboBox::activated, this, [this](int index) {
        _selectedUserId = _userBox->itemData(index).toString();
        _pin->clear();
        updateHint();
    });
    connect(_pin, &QLineEdit::returnPressed, this, &LoginGateScreen::login);
    connect(_enterButton, &QPushButton::clicked, this, &LoginGateScreen::login);
    connect(recover, &QPushButton::clicked, this, &LoginGateScreen::showRecovery);
    return page;
}

// Empty when there is no form or when nothing is selected, and login() treats an empty id as
// nothing to do.
QString LoginGateScreen::selectedUserId() const
{
    return _userBox ? _userBox->currentData().toString() : QString();
}

// Runs for each delivery of the watch, so the box is rebuilt while the user may be typing. The
// selection is restored by id rather than by position, because rows can be added, removed or
// renamed in between.
void LoginGateScreen::showUsers(const LoginUsers& users)
{
    _users = users.users;
    _anyPersonalPin = users.anyPersonalPin;
    _noUsers->setVisible(_users.empty());
    _card->setVisible(!_users.empty());
    // Clearing and refilling changes the current index several times. The signals stay silent
    // meanwhile, and the hint is updated once at the end.
    const QSignalBlocker blocker(_userBox);
    _userBox->clear();
    int selected = 0;
    for (const User& user : _users) {
        // count() is read before the item is added, so it equals the index the item is about to
        // get. With users A, B and C and B remembered, the count is 1 at B's turn and index 1 is
        // selected. If the remembered id is not in the list, index 0 stays selected.
        if (_selectedUserId == user.id)
            selected = _userBox->count();
        _userBox->addItem(user.name, user.id);
    }
    _userBox->setCurrentIndex(_users.empty() ? -1 : selected);
    updateHint();
    _usersView->showContent();
    // With no users the card holding the PIN field is hidden, so there is nothing to focus.
    if (!_users.empty() && isVisible())
        _pin->setFocus();
}

// Falls back to the product name when there is no profile, no name, or a name made of spaces only.
void LoginGateScreen::updateTitle()
{
    if (!_title)
        return;
    const std::optional<BusinessProfile>& profile = _services.businessProfile().profile();
    const bool named = profile && profile->businessName && !profile->businessName->trimmed().isEmpty();
    _title->setText(named ? *profile->businessName : QStringLiteral("Korvel POS"));
}

void LoginGateScreen::updateHint()
{
    // The factory PIN is shown only on a fresh installation, where the person at the machine has just
    // set up the business. Afterwards whoever creates or resets a user hands over the temporary PIN.
    const QString id = selectedUserId();
    const auto user = std::find_if(_users.begin(), _users.end(), [&id](const User& row) { return row.id == id; });
    // All three conditions must hold: nobody has a personal PIN yet, the selected user is in the
    // list, and that user's stored hash still counts as temporary.
    const bool show
        = !_anyPersonalPin && user != _users.end() && PinHash::isTemporary(user->pinHash, _services.factoryPin());
    _hint->setVisible(show);
    _hint->setText(show ? QStringLiteral("¿Primera vez? El PIN de fábrica para ") + user->name + QStringLiteral(" es ")
                           + _services.factoryPin() + QLatin1Char('.')
                        : QString());
}

// Works in two steps: the PIN is read and derived first, then LoginCheck::record() writes the
// audit row and reads the shifts. _busy stays set across both, and it is released by afterCheck()
// or by the failure handler.
void LoginGateScreen::login()
{
    const QString userId = selectedUserId();
    if (_busy || userId.isEmpty())
        return;
    _busy = true;
    _enterButton->setBusy(true, QStringLiteral("Entrando..."));
    const QString pin = _pin->text();
    const QString deviceId = _services.deviceId();
    // Used by both steps, so an error in either one unlocks the form. The typed PIN is kept for
    // another try.
    const auto failed = [this](const KorvelError& error) {
        _busy = false;
        _enterButton->setBusy(false);
        SnackBar::showError(this, error.message());
    };
    // Nobody is signed in yet, so the acting user is empty and only the device is named.
    const ActingParty acting {QString(), deviceId};
    // The PIN's key derivation runs on a read thread: the writer goes on with the other registers' sales.
    deliver(
        readPinCheck(_services.db(), acting, userId, pin.trimmed()), this,
        [this, acting, userId, pin, deviceId, failed](const PinCheckRead& checked) {
            // Starts only after the PIN result has arrived. The pair holds the login that was read
            // and the result of its check, in the order record() takes them, and the PIN goes in
            // as typed because record() trims it.
            deliver(
                _services.db().runAs(acting,
                                     [checked, pin, deviceId](Repositories& repositories) {
                                         return LoginCheck::record(repositories, checked.first, checked.second, pin,
                                                                   deviceId);
                                     }),
                this, [this, userId](const LoginCheck& check) { afterCheck(userId, check); }, failed);
        },
        failed);
}

// Outcomes that end the login return from inside the switch. OwnShiftElsewhere alone breaks out of
// it and continues with the code below.
void LoginGateScreen::afterCheck(const QString& userId, const LoginCheck& check)
{
    _busy = false;
    _enterButton->setBusy(false);
    switch (check.outcome) {
    case LoginCheck::Outcome::Refused:
        // The last user is not stored and the PIN field is left as it is, since this login proved
        // nothing.
        SnackBar::showError(this, wrongPinMessage);
        return;
    case LoginCheck::Outcome::ShiftHeldByAnother:
        // The PIN was right even though the shift blocks the way, so this user is remembered for
        // the next login.
        _services.preferences().setString(PreferenceKey::LastLoginUserId, userId);
        _pin->clear();
        SnackBar::showError(this,
                            QStringLiteral("Esta caja tiene un turno abierto de ") + check.holderName
                                + QStringLiteral(". Esa persona debe entrar, o un administrador para cerrar el "
                                                 "turno."));
        return;
    case LoginCheck::Outcome::OwnShiftElsewhere:
        break;
    case LoginCheck::Outcome::Allowed:
        _services.preferences().setString(PreferenceKey::LastLoginUserId, userId);
        enter(userId);
        return;
    }

    _services.preferences().setString(PreferenceKey::LastLoginUserId, userId);
    // record() fills shiftElsewhere whenever it returns this outcome, so it can be dereferenced
    // here.
    const QString elsewhere = check.shiftElsewhere->deviceId;
    // _liveRegisterName is optional. When it is not set, or returns no name, the other register
    // counts as not connected and the shift is moved.
    if (const std::optional<QString> live = _liveRegisterName ? _liveRegisterName(elsewhere) : std::nullopt) {
        _pin->clear();
        SnackBar::showError(this,
                            QStringLiteral("Tienes un turno abierto en ") + *live
                                + QStringLiteral(". Ciérralo ahí antes de entrar en esta caja."));
        return;
    }
    // The register that holds the shift is not connected: the shift follows the user here.
    _busy = true;
    _enterButton->setBusy(true, QStringLiteral("Entrando..."));
    const QString deviceId = _services.deviceId();
    // The PIN has been accepted by now, so this write runs in the user's own name, unlike the
    // check before it. The user enters only after the move succeeds; an error leaves them at the
    // form.
    deliver(
        _services.db().runAs({userId, deviceId},
                             [deviceId, userId](Repositories& repositories) {
                                 return repositories.cashRegisters().reclaimOpenShift(deviceId, userId);
                             }),
        this,
        [this, userId](const std::optional<CashRegister>&) {
            _busy = false;
            _enterButton->setBusy(false);
            enter(userId);
        },
        [this](const KorvelError& error) {
            _busy = false;
            _enterButton->setBusy(false);
            SnackBar::showError(this, error.message());
        });
}

// The user id and the authenticated state are set before the gate is built, so the gate starts
// from the same state as when the constructor creates it for an existing session.
void LoginGateScreen::enter(const QString& userId)
{
    CurrentUserState& current = _services.currentUser();
    current.setCurrentUserId(userId);
    current.setAuthenticated();
    auto* gate = new OpeningGate(_services);
    addWidget(gate);
    setCurrentWidget(gate);
    setFocusProxy(gate);
    // The form stays behind the gate (the user list keeps updating it), without the typed PIN.
    _pin->clear();
    // The handler exists to bring the focus back to the PIN, which is no longer wanted once the
    // gate is shown.
    disconnect(qApp, &QApplication::focusChanged, this, &LoginGateScreen::onFocusChanged);
}

void LoginGateScreen::showRecovery()
{
    showAccountRecovery(this, _services, [this] {
        // Whatever was typed before the reset may be the old PIN, so it is removed before the user
        // signs in again.
        if (_pin)
            _pin->clear();
        SnackBar::show(this, QStringLiteral("PIN restablecido. Inicia sesión."));
    });
}

// Qt passes a null widget when no widget of the application has the focus any more. A move to
// another widget is left alone, and so is anything that happens while the form is not the current
// page.
void LoginGateScreen::onFocusChanged(QWidget*, QWidget* now)
{
    if (now || !_pin || currentWidget() != _form)
        return;
    // Nothing holds the focus while the login is shown: after this frame, give it back to the PIN.
    QTimer::singleShot(0, this, &LoginGateScreen::refocusPin);
}

// Runs from the event loop after onFocusChanged(), so the situation is checked again: the PIN may
// be hidden by now or another widget may have taken the focus.
void LoginGateScreen::refocusPin()
{
    if (!_pin || !_pin->isVisible() || QApplication::focusWidget())
        return;
    const RootNavigator* navigator = RootNavigator::of(this);
    // If a navigator is found, the PIN gets the focus only while it belongs to the navigator's
    // current page. Without one there is nothing to ask, and the focus is set.
    if (!navigator || navigator->isCurrent(_pin))
        _pin->setFocus();
}

} // namespace korvel
