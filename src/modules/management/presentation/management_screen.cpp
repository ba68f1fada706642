#include "modules/management/presentation/management_screen.h"

#include "modules/management/presentation/management_tab_screens.h"
#include "modules/shell/presentation/shell_access_state.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** Forbidden tabs are drawn at this opacity. */
constexpr double ForbiddenOpacity = 0.35;

} // namespace

ManagementScreen::ManagementScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _access(shellAccessOf(services))
    , _tabs(new QTabBar(this))
    , _views(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("managementScreen"));
    // The frame's own focus target: tabs without a search field keep the focus here.
    setFocusPolicy(Qt::ClickFocus);
    _tabs->setObjectName(QStringLiteral("managementTabBar"));
    _tabs->setUsesScrollButtons(true);
    _tabs->setExpanding(false);
    _tabs->setFocusPolicy(Qt::NoFocus);
    for (const ManagementTabInfo& info : managementTabs())
        _tabs->addTab(info.label);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_tabs);
    layout->addWidget(_views, 1);

    // The first tab is current since it was added; a user who may not open it moves on (refreshPermissions).
    if (canOpenTab(currentTab()))
        _views->setCurrentWidget(tabScreen(currentTab()));
    connect(_tabs, &QTabBar::currentChanged, this, &ManagementScreen::onTabChanged);
    connect(&services.focusRequests().managementFocusRequest, &FocusRequest::requested, this,
            &ManagementScreen::focusCurrentTab);
    connect(&services.currentUser(), &CurrentUserState::changed, this, &ManagementScreen::refreshPermissions);
    bindKeys();
    refreshPermissions();
}

int ManagementScreen::currentTab() const
{
    return _tabs->currentIndex();
}

QWidget* ManagementScreen::tabScreen(int tab)
{
    QWidget*& screen = _screens[size_t(tab)];
    if (!screen) {
        screen = createManagementTabScreen(managementTabs()[size_t(tab)].tab, _services, _views);
        _views->addWidget(screen);
    }
    return screen;
}

bool ManagementScreen::canOpenTab(int tab) const
{
    return canOpenManagementTab(tab, _access);
}

void ManagementScreen::goToTab(int tab)
{
    if (!canOpenTab(tab))
        return;
    if (_tabs->currentIndex() == tab)
        focusTab(tab);
    else
        _tabs->setCurrentIndex(tab); // onTabChanged focuses it
}

void ManagementScreen::onTabChanged(int tab)
{
    // A click on a forbidden tab moves straight on to the tab everybody may open, without building its screen.
    if (!canOpenTab(tab)) {
        _tabs->setCurrentIndex(ManagementFallbackTab);
        return;
    }
    _views->setCurrentWidget(tabScreen(tab));
    focusTab(tab);
}

void ManagementScreen::focusCurrentTab()
{
    focusTab(currentTab());
}

void ManagementScreen::focusTab(int tab)
{
    FocusRequests& requests = _services.focusRequests();
    switch (managementTabs()[size_t(tab)].focus) {
    case ManagementFocus::InventorySearch:
        requests.inventorySearchFocusRequest.request();
        return;
    case ManagementFocus::ProductListSearch:
        requests.productListSearchFocusRequest.request();
        return;
    case ManagementFocus::KardexSearch:
        requests.kardexSearchFocusRequest.request();
        return;
    case ManagementFocus::MovementsSearch:
        requests.movementsSearchFocusRequest.request();
        return;
    case ManagementFocus::Frame:
        // A tab whose screen names a start field (the product form's code field) takes it; others keep
        // the focus on the frame.
        if (QWidget* screen = tabScreen(tab); screen && screen->focusProxy() && screen->focusProxy()->isVisible())
            screen->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
        return;
    }
}

void ManagementScreen::refreshPermissions()
{
    const QColor text = palette().color(QPalette::WindowText);
    QColor faded = text;
    faded.setAlphaF(ForbiddenOpacity);
    for (int tab = 0; tab < ManagementTabCount; ++tab)
        _tabs->setTabTextColor(tab, canOpenTab(tab) ? text : faded);
    // A withdrawn permission moves the frame on after this round of events, like the first build does.
    if (!canOpenTab(currentTab())) {
        QTimer::singleShot(0, this, [this] {
            if (!canOpenTab(currentTab()))
                goToTab(ManagementFallbackTab);
        });
    }
}

bool ManagementScreen::maybePop()
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator || !navigator->canPop() || !navigator->top()->isAncestorOf(this))
        return false;
    return navigator->pop();
}

void ManagementScreen::bindKeys()
{
    ShortcutRegistry& keys = _services.shortcuts();
    const auto frame = ShortcutScope::Frame;
    keys.bind(Qt::Key_F1, frame, this, QStringLiteral("Gestión: cerrar la página"), [this] { return maybePop(); });
    keys.bind(Qt::Key_Escape, frame, this, QStringLiteral("Gestión: cerrar la página"), [this] { return maybePop(); });
    // F4 while the frame shows: its first tab when allowed, else the focus back to the current one.
    keys.bind(Qt::Key_F4, frame, this, QStringLiteral("Gestión: Inventario"), [this] {
        if (canOpenTab(int(ManagementTab::Inventory)))
            goToTab(int(ManagementTab::Inventory));
        else
            focusCurrentTab();
        return true;
    });
    for (const ManagementTabInfo& info : managementTabs()) {
        if (info.key == 0 || info.tab == ManagementTab::Inventory)
            continue;
        const int tab = int(info.tab);
        keys.bind(Qt::Key(info.key), frame, this, QStringLiteral("Gestión: ") + info.label, [this, tab] {
            goToTab(tab);
            return true;
        });
    }
}

} // namespace korvel
