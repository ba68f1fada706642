/*
 * Builds the window around a tab bar and a stack of screens, and keeps both in step with the user,
 * the business profile and the theme. Changes of user or profile pass through rebuild(), which
 * recomputes the tabs, carries the selection over and shows its screen; clicks and keys pass
 * through selectTab(), which also places the focus. The first show event starts full screen, the
 * tour hook and the expiry notices, in that order. Separately, the first result of the open shift
 * watch may switch the current user and show the banner. Work that finishes later is tied to a
 * widget or checks that its subject is still shown.
 */
#include "modules/shell/presentation/app_shell_screen.h"

#include "korvel_core_sql/async_result.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "modules/shell/application/medicine_expiry_notice.h"
#include "modules/shell/presentation/medicine_expiry_dialog.h"
#include "modules/shell/presentation/session_recovered_banner.h"
#include "modules/shell/presentation/shell_access_state.h"
#include "modules/shell/presentation/shell_screens.h"
#include "modules/shell/presentation/shell_tab_button.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/shortcut_registry.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// With the 4 pixel margins above and below, 50 of the 58 are left for the row, enough for the 40
// pixel badge.
constexpr int TopBarHeight = 58;
/** The notice of a taken-over shift sits this far from the window's edges. */
constexpr int BannerMargin = 12;
/** The window hides the notice of a taken-over shift after this long, if it still shows that shift. */
constexpr int SessionNoticeMs = 10'000;

/** Our own brand mark: a rounded "K" in the accent colour beside "KORVEL" over "POS". */
QWidget* brandMark(QWidget* parent)
{
    auto* mark = new QWidget(parent);
    mark->setObjectName(QStringLiteral("brandMark"));
    const QColor accent = parent->palette().color(QPalette::Highlight);
    auto* badge = new QLabel(QStringLiteral("K"), mark);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px;"
                                        " font-weight: 800; font-size: 22px;")
                             .arg(accent.name()));
    auto* small = new QLabel(QStringLiteral("KORVEL"), mark);
    small->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 700; letter-spacing: 2px;"));
    auto* large = new QLabel(QStringLiteral("POS"), mark);
    large->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(accent.name()));
    auto* title = new QVBoxLayout;
    title->setSpacing(0);
    title->addWidget(small);
    title->addWidget(large);
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(badge);
    layout->addLayout(title);
    return mark;
}

/** Object names that the guided tour looks for. */
QString tourTargetName(ShellDestinationKind kind)
{
    switch (kind) {
    case ShellDestinationKind::Management:
        return QStringLiteral("gestionTabButton");
    case ShellDestinationKind::CashRegister:
        return QStringLiteral("corteTabButton");
    case ShellDestinationKind::Settings:
        return QStringLiteral("settingsGearButton");
    // The remaining tabs share one name, so a lookup by it can match several buttons; a tour step
    // that needs one of them has to get its own case here.
    default:
        return QStringLiteral("shellTabButton");
    }
}

} // namespace

// Members are initialised in the order the class declares them, and _pages, _content, _body and
// _emptyBox are each the parent of the next: moving one of these declarations would hand an
// uninitialised pointer on as a parent. The default tour hook calls its argument at once, so the
// notices do not depend on setTourHook().
AppShellScreen::AppShellScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _access(shellAccessOf(services))
    , _tourHook([](std::function<void()> done) { done(); })
    , _pages(new AsyncView(nullptr, this))
    , _content(new QWidget(_pages))
    , _body(new QStackedWidget(_content))
    , _emptyBox(new QWidget(_body))
{
    setObjectName(QStringLiteral("appShellScreen"));
    // The shell's own focus target, outside the tab chain: it takes the keys when no screen wants them.
    setFocusPolicy(Qt::NoFocus);
    // Being the first page, the empty box is what the stack shows until showSelected() picks a
    // screen; it is also the page for every disabled tab.
    _body->addWidget(_emptyBox);

    auto* topBar = new QFrame(_content);
    topBar->setObjectName(QStringLiteral("shellTopBar"));
    topBar->setFixedHeight(TopBarHeight);
    topBar->setFrameShape(QFrame::NoFrame);
    topBar->setAutoFillBackground(true);
    topBar->setBackgroundRole(QPalette::Base);
    auto* bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(12, 4, 12, 4);
    bar->addWidget(brandMark(topBar));

    auto* tabs = new QWidget;
    _tabRow = new QHBoxLayout(tabs);
    _tabRow->setContentsMargins(0, 0, 0, 0);
    _tabRow->setSpacing(4);
    auto* scroll = new QScrollArea(topBar);
    scroll->setObjectName(QStringLiteral("shellTabScroll"));
    // The scroll area takes ownership of the row here. The layout has to be set on the row before
    // this call, otherwise the tabs would not be visible; buttons may still be added to the layout
    // later.
    scroll->setWidget(tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(scroll, 1);

    // Stands outside the scroll area, so trailing buttons stay in view however many tabs have to
    // be scrolled.
    _trailingRow = new QHBoxLayout;
    _trailingRow->setSpacing(4);
    bar->addLayout(_trailingRow);
    _fullScreenButton = new QToolButton(topBar);
    _fullScreenButton->setObjectName(QStringLiteral("fullScreenButton"));
    _fullScreenButton->setFocusPolicy(Qt::NoFocus);
    _fullScreenButton->setAutoRaise(true);
    connect(_fullScreenButton, &QToolButton::clicked, this, &AppShellScreen::toggleFullScreen);
    bar->addWidget(_fullScreenButton);
    // _fullScreen starts as true, so the button offers to leave full screen from the beginning,
    // although the window only gets there in afterFirstFrame().
    updateFullScreenButton();

    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(topBar);
    contentLayout->addWidget(_body, 1);

    _pages->setObjectName(QStringLiteral("shellPages"));
    _pages->setContent(_content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);

    _banner = new SessionRecoveredBanner(this);
    NoticePlacement::follow(_banner, [this] { placeBanner(); });

    // The timer counts in milliseconds: 86,400 seconds become 86,400,000, well inside the range of
    // an int. It is only set up here; showStartupNotices() starts it.
    _dailyTimer.setInterval(MedicineExpiryNotice::DailyIntervalSeconds * 1000);
    connect(&_dailyTimer, &QTimer::timeout, this, &AppShellScreen::showDailyMedicineExpiryAlerts);

    connect(&services.currentUser(), &CurrentUserState::changed, this, &AppShellScreen::rebuild);
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &AppShellScreen::rebuild);
    // The application root sets the new palette on the same signal; draw the bar once it has.
    connect(&services.themeSettings(), &ThemeSettingsController::changed, this,
            [this] { QTimer::singleShot(0, this, &AppShellScreen::restyleBar); });
    _focusWatch
        = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { ensureFocus(now); });
    // These come last because rebuild() fills the bar and the stack made above. If the profile is
    // already there, the selected screen is built within this call.
    bindKeys();
    rebuild();
    watchOpenShift();
}

AppShellScreen::~AppShellScreen()
{
    // Deleting the child widgets moves the focus: the watch must not call into a shell half destroyed.
    disconnect(_focusWatch);
}

// Tabs

int AppShellScreen::selectedIndex() const
{
    // An empty list has to be answered first: std::clamp with an upper bound of -1 and a lower
    // bound of 0 is undefined. Callers that index the list with the result must check for the
    // empty case themselves.
    if (_destinations.empty())
        return 0;
    return std::clamp(_selectedIndex, 0, int(_destinations.size()) - 1);
}

// Looks only at whether the tab is present, not whether it is enabled, so unlike screenFor() it
// builds the screen of a disabled tab too. A caller that must respect the permission checks
// enabled first, as selectReports() does.
QWidget* AppShellScreen::screenOf(ShellDestinationKind kind)
{
    for (const ShellDestination& destination : _destinations) {
        if (destination.kind == kind)
            return ensureScreen(kind);
    }
    return nullptr;
}

QWidget* AppShellScreen::currentScreen() const
{
    return _body->currentWidget();
}

void AppShellScreen::rebuild()
{
    const BusinessProfileState& profile = _services.businessProfile();
    // The error is looked at before the missing value, so a failed read is not shown as endless
    // loading. Both early returns leave the tabs and the selection as they were, and the next
    // successful rebuild goes on from them.
    if (profile.error()) {
        _pages->showError(*profile.error());
        return;
    }
    if (!profile.hasValue() || !profile.profile()) {
        _pages->showLoading();
        return;
    }
    std::vector<ShellDestination> destinations = shellDestinations(_access);
    // The comparison covers every field, so a tab that merely becomes enabled or disabled also
    // gets a new bar. Without a difference the buttons are kept and only the selection is
    // refreshed.
    const bool changed = destinations != _destinations;
    _destinations = std::move(destinations);
    // A tab switched on or off before the chosen one moves it: the selection follows the tab, and
    // stays at its place only when the tab itself is gone.
    const auto chosen = std::find_if(_destinations.begin(), _destinations.end(),
                                     [this](const ShellDestination& d) { return d.kind == _selectedKind; });
    // With "Gestión" chosen at position 1, switching on clients and layaways puts three tabs
    // before it and the index becomes 4. If the chosen tab is gone, the clamped index decides: 9
    // in a list of 8 gives the tab at 7, whose kind is remembered from then on. On the first
    // rebuild no kind is set, so the same branch picks the tab at 0.
    if (chosen != _destinations.end())
        _selectedIndex = int(chosen - _destinations.begin());
    else if (!_destinations.empty())
        _selectedKind = _destinations[size_t(selectedIndex())].kind;
    // The positions move with the modules, so they are looked up after each change: "Gestión" is
    // at 1 without clients, at 3 with clients alone and at 4 with layaways as well. Keys, clicks
    // and screen callbacks read these members when they fire.
    _salesIndex = destinationIndex(_destinations, u"Ventas", 0);
    _managementIndex = destinationIndex(_destinations, u"Gestión", 2);
    if (changed)
        rebuildBar();
    // Has to follow rebuildBar(), since new buttons do not know yet which of them is selected.
    showSelected();
    _pages->showContent();
}

QWidget* AppShellScreen::ensureScreen(ShellDestinationKind kind)
{
    // QHash::value gives a null pointer for a kind not built yet. An entry is never removed, so a
    // screen whose tab disappears keeps its state and is used again when the tab returns.
    if (QWidget* built = _screens.value(kind))
        return built;
    // Some screens read the whole of a table (the clients, a report) when built: a tab never opened
    // costs nothing, and signing in waits for the selling screen only.
    const ShellCallbacks callbacks {
        .openManagement = [this] { selectTab(_managementIndex, false); },
        .openSales = [this] { selectTab(_salesIndex, true); },
    };
    QWidget* screen = createShellScreen(kind, _services, callbacks, _body);
    _screens.insert(kind, screen);
    _body->addWidget(screen);
    return screen;
}

QWidget* AppShellScreen::screenFor(const ShellDestination& destination)
{
    // A tab the user may not use shows an empty box, never its screen (which is not built for it).
    return destination.enabled ? ensureScreen(destination.kind) : _emptyBox;
}

void AppShellScreen::rebuildBar()
{
    // Deleting a button also takes it out of its layout. What is then left in the tab row is the
    // stretch of the previous round, which the loop below removes; otherwise one more would pile
    // up in front of the new tabs on each rebuild.
    for (ShellTabButton* button : _buttons)
        delete button;
    _buttons.clear();
    while (QLayoutItem* item = _tabRow->takeAt(0))
        delete item;

    for (size_t i = 0; i < _destinations.size(); ++i) {
        const ShellDestination& destination = _destinations[i];
        ShellTabButton* button = destination.trailing ? ShellTabButton::iconOnly(QStringLiteral("⚙"), destination.label)
                                                      : new ShellTabButton(destination.label, destination.keyHint);
        button->setObjectName(tourTargetName(destination.kind));
        button->setEnabled(destination.enabled);
        // Copied into the click handler by value. It stays correct because a change in the list
        // replaces all the buttons, while _salesIndex is compared only at the moment of the click.
        const int index = int(i);
        connect(button, &ShellTabButton::clicked, this, [this, index] { selectTab(index, index == _salesIndex); });
        if (destination.trailing)
            _trailingRow->addWidget(button);
        else
            _tabRow->addWidget(button);
        _buttons.push_back(button);
    }
    _tabRow->addStretch();
}

void AppShellScreen::restyleBar()
{
    for (ShellTabButton* button : _buttons)
        button->restyle();
}

void AppShellScreen::showSelected()
{
    if (_destinations.empty())
        return;
    const int selected = selectedIndex();
    // The buttons stand in the order of _destinations, including the trailing one, so one index
    // serves both lists.
    for (size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setSelected(int(i) == selected);
    _body->setCurrentWidget(screenFor(_destinations[size_t(selected)]));
}

void AppShellScreen::selectTab(int index, bool salesFocus)
{
    // The index is stored even when out of range, and what is shown is then the clamped tab. The
    // kind changes only for a valid index, so the next rebuild returns to the last tab really
    // chosen.
    _selectedIndex = index;
    if (index >= 0 && index < int(_destinations.size()))
        _selectedKind = _destinations[size_t(index)].kind;
    // The screen has to exist and be on top before the focus is requested below, because the
    // selling screen may be built by this very call.
    showSelected();
    FocusRequests& requests = _services.focusRequests();
    if (salesFocus)
        requests.salesSearchFocusRequest.request();
    else if (index == _managementIndex)
        requests.managementFocusRequest.request();
    else
        setFocus(Qt::OtherFocusReason);
}

// Keys and focus

void AppShellScreen::bindKeys()
{
    // The handlers read the indexes when the key is pressed, so a rebuild of the tabs needs no new
    // bindings.
    ShortcutRegistry& keys = _services.shortcuts();
    keys.bind(Qt::Key_F1, ShortcutScope::Window, this, QStringLiteral("Ventana: Ventas"), [this] {
        selectTab(_salesIndex, true);
        return true;
    });
    keys.bind(Qt::Key_F4, ShortcutScope::Window, this, QStringLiteral("Ventana: Gestión"), [this] {
        selectTab(_managementIndex, false);
        return true;
    });
    keys.bind(QKeyCombination(Qt::ControlModifier, Qt::Key_R), ShortcutScope::Window, this,
              QStringLiteral("Ventana: Reportes"), [this] {
                  selectReports();
                  return true;
              });
}

void AppShellScreen::selectReports()
{
    const int index = destinationIndex(_destinations, u"Reportes", -1);
    // A user without the permission sees the tab disabled: the key does no more than a click would.
    if (index < 0 || !_destinations[size_t(index)].enabled)
        return;
    // Comes before the focus call below: selectTab() gives the keyboard to the shell itself, and
    // in the other order it would take it away from the reports again.
    selectTab(index, false);
    // The keyboard goes into the reports, so arrows pick their tabs and Tab reaches their buttons.
    if (QWidget* screen = screenOf(ShellDestinationKind::Reports))
        screen->setFocus(Qt::ShortcutFocusReason);
}

bool AppShellScreen::isCurrent() const
{
    return ShortcutRegistry::isOwnerCurrent(this);
}

void AppShellScreen::ensureFocus(QWidget* now)
{
    // A null widget also arrives in passing, while the focus moves or another application becomes
    // active, so nothing is decided on the spot.
    if (now)
        return;
    // After this round of events, when nothing took the focus meanwhile and nothing covers the window.
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::focusWidget() && isCurrent())
            focusSelectedTab();
    });
}

// Makes the same choice as selectTab() without changing the tab, except that the selling tab
// always gets its search field focused here.
void AppShellScreen::focusSelectedTab()
{
    FocusRequests& requests = _services.focusRequests();
    const int selected = selectedIndex();
    if (selected == _salesIndex)
        requests.salesSearchFocusRequest.request();
    else if (selected == _managementIndex)
        requests.managementFocusRequest.request();
    else
        setFocus(Qt::OtherFocusReason);
}

// Full screen

void AppShellScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window is shown again after being hidden or minimised; the flag keeps full screen, the
    // tour and the notices to the first time.
    if (_firstFrameSeen)
        return;
    _firstFrameSeen = true;
    QTimer::singleShot(0, this, &AppShellScreen::afterFirstFrame);
}

void AppShellScreen::afterFirstFrame()
{
    // Adds the flag to the present state, so a maximised window is still maximised once full
    // screen is left.
    window()->setWindowState(window()->windowState() | Qt::WindowFullScreen);
    if (!QApplication::focusWidget())
        focusSelectedTab();
    showStartupNotices();
}

void AppShellScreen::toggleFullScreen()
{
    // Changing the window state can deliver events at once; a second toggle arriving in between is
    // dropped instead of undoing the first.
    if (_fullScreenChanging)
        return;
    _fullScreenChanging = true;
    QWidget* top = window();
    // Flips the full screen bit alone and leaves the others. The result is then read back from the
    // window, so the button follows what the window reports and not what was asked for.
    top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
    _fullScreen = top->isFullScreen();
    _fullScreenChanging = false;
    updateFullScreenButton();
}

void AppShellScreen::updateFullScreenButton()
{
    _fullScreenButton->setIcon(
        style()->standardIcon(_fullScreen ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    // The button shows only a symbol: its name goes to the tooltip and to screen readers alike.
    const QString name
        = _fullScreen ? QStringLiteral("Salir de pantalla completa") : QStringLiteral("Pantalla completa");
    _fullScreenButton->setToolTip(name);
    _fullScreenButton->setAccessibleName(name);
}

// Medicine expiry notices

void AppShellScreen::showStartupNotices()
{
    // The hook may call back long after this method has returned, when the window is already gone;
    // the guarded pointer turns that late call into nothing.
    QPointer<AppShellScreen> self(this);
    _tourHook([self] {
        if (!self)
            return;
        // The module is looked at only now: switching it on later starts no daily check.
        if (!self->_services.businessProfile().moduleActive(ModuleKey::batchesAndExpirations))
            return;
        // Starting a running timer would begin its day anew, so a second call of the callback
        // leaves it alone. The first daily check comes a full day later; the read below covers
        // today.
        if (!self->_dailyTimer.isActive())
            self->_dailyTimer.start();
        deliver(
            self->_services.db().run(
                [](Repositories& repositories) { return repositories.medicines().expiryAlerts(); }),
            self.data(),
            [self](const std::vector<MedicineExpiryAlert>& alerts) { self->showMedicineExpiryAlerts(alerts); },
            [](const KorvelError& error) {
                qDebug().noquote() << "No se pudieron leer las alertas de caducidad:" << error.message();
            });
    });
}

void AppShellScreen::showDailyMedicineExpiryAlerts()
{
    // A skipped tick is not made up for: the next attempt comes with the next timeout.
    if (!isCurrent())
        return;
    QPointer<AppShellScreen> self(this);
    deliver(
        _services.db().run([](Repositories& repositories) { return repositories.medicines().expiryAlerts(); }), this,
        [self](const std::vector<MedicineExpiryAlert>& alerts) {
            self->showMedicineExpiryAlerts(MedicineExpiryNotice::dailySelection(alerts));
        },
        [](const KorvelError& error) {
            qDebug().noquote() << "No se pudieron leer las alertas de caducidad:" << error.message();
        });
}

void AppShellScreen::showMedicineExpiryAlerts(const std::vector<MedicineExpiryAlert>& alerts)
{
    // The dialog takes its title from the first alert and so needs at least one. A daily selection
    // that leaves nothing ends here without a window.
    if (alerts.empty())
        return;
    auto* dialog = new MedicineExpiryDialog(alerts, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so the signal below goes out while the dialog is open. It
    // deletes itself on closing, so receivers should not keep a plain pointer to it.
    dialog->open();
    Q_EMIT medicineExpiryDialogOpened(dialog);
}

// A shift opened by another user

void AppShellScreen::watchOpenShift()
{
    const QString deviceId = _services.deviceId();
    _services.db().watch<std::optional<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [deviceId](Repositories& repositories) { return repositories.cashRegisters().openRegister(deviceId); },
        [this](const std::optional<CashRegister>& shift) { checkSessionRecovery(shift); },
        [](const KorvelError& error) { qDebug().noquote() << "No se pudo leer el turno abierto:" << error.message(); });
}

void AppShellScreen::checkSessionRecovery(const std::optional<CashRegister>& shift)
{
    if (_recoveryLookedAt)
        return;
    // Set by the first result even when it holds no shift, so a shift opened later from this
    // window brings no notice. A failed read does not count as a look.
    _recoveryLookedAt = true;
    if (!shift)
        return;
    // Copied because the notice runs from the event loop, after the reference to the result may
    // have ended.
    const QString shiftId = shift->id;
    const QString openedBy = shift->openedBy;
    QTimer::singleShot(0, this, [this, shiftId, openedBy] { showSessionNotice(shiftId, openedBy); });
}

void AppShellScreen::showSessionNotice(const QString& shiftId, const QString& openedBy)
{
    CurrentUserState& user = _services.currentUser();
    const QString signedIn = user.currentUserId();
    // The acting party is fixed with the old id before setCurrentUserId() below; taken afterwards,
    // the row would name the opener as the one who acted. When both ids match there is neither a
    // row nor a switch, but the banner still appears.
    if (signedIn != openedBy) {
        // The window goes on as the opener; this row keeps who really acted, before the switch.
        const ActingParty acting {signedIn, _services.deviceId()};
        deliver(
            _services.db().runAs(acting,
                                 [shiftId, signedIn, openedBy](Repositories& repositories) {
                                     repositories.auditLog().recordByActing(
                                         shiftId, QStringLiteral("cash_register"),
                                         {.fieldName = QStringLiteral("current_user"),
                                          .oldValue = signedIn,
                                          .newValue = openedBy,
                                          .reason = QStringLiteral("Sesión recuperada")});
                                 }),
            this, [] {},
            [](const KorvelError& error) {
                qDebug().noquote() << "No se pudo registrar la sesión recuperada:" << error.message();
            });
        user.setCurrentUserId(openedBy);
    }

    // Shown without a name at first, so it does not wait for the database; the name is added when
    // the user is found, and a failed read leaves the banner without it.
    _banner->showFor(shiftId, QString());
    placeBanner();
    QPointer<SessionRecoveredBanner> banner(_banner);
    deliver(
        _services.db().run([openedBy](Repositories& repositories) { return repositories.users().getById(openedBy); }),
        _banner,
        [banner, shiftId](const std::optional<User>& opener) {
            // By now the banner may stand for another shift, or for none; a name that arrives late
            // must not be put on it.
            if (opener && banner->shiftId() == shiftId)
                banner->setName(opener->name);
        },
        [](const KorvelError&) {});
    QTimer::singleShot(SessionNoticeMs, _banner, [banner, shiftId] {
        if (banner->shiftId() == shiftId)
            banner->dismiss();
    });
}

void AppShellScreen::placeBanner()
{
    _banner->adjustSize();
    // The banner gets its preferred width unless the shell is too narrow: at 800 pixels at most
    // 776 are left after the two margins of 12.
    const int width = std::min(_banner->sizeHint().width(), this->width() - 2 * BannerMargin);
    _banner->setGeometry(
        NoticePlacement::geometry(this, QSize(width, _banner->sizeHint().height()), BannerMargin, true));
    // The banner and the pages are siblings, so it has to be lifted above them to be seen.
    _banner->raise();
}

void AppShellScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBanner();
}

} // namespace korvel
