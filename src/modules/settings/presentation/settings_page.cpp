/*
 * Wraps a settings screen in a page with a back button and puts it on a navigator. open creates
 * the page and pushes it; the button and Escape both end in closePage, which pops it.
 */
#include "modules/settings/presentation/settings_page.h"

#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

SettingsPage::SettingsPage(QWidget* screen, ShortcutRegistry& shortcuts, QWidget* parent)
    : QWidget(parent)
    , _screen(screen)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* back = new QPushButton(QStringLiteral("‹ Volver"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setProperty("outlined", true);
    // A click on the button leaves the keyboard focus in the screen.
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QPushButton::clicked, this, &SettingsPage::closePage);

    auto* bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(screen, 1);
    // The navigator focuses the page's proxy when it opens it.
    setFocusProxy(screen);

    shortcuts.bind(Qt::Key_Escape, ShortcutScope::Page, this, QStringLiteral("Ajustes: cerrar la página"), [this] {
        closePage();
        return true;
    });
}

void SettingsPage::closePage()
{
    // Pops only while this page is on top, so a late call cannot close a page opened above it.
    if (RootNavigator* navigator = RootNavigator::of(this); navigator && navigator->top() == this)
        navigator->pop();
}

SettingsPage* SettingsPage::open(QWidget* context, QWidget* screen, ShortcutRegistry& shortcuts)
{
    // The context's own navigator is preferred; the application-wide one serves when the context
    // has none.
    RootNavigator* navigator = RootNavigator::of(context);
    if (!navigator)
        navigator = rootNavigatorKey();
    auto* page = new SettingsPage(screen, shortcuts);
    if (!navigator) {
        // The page already owns the screen, so both are deleted; after a null result the caller
        // must not use the screen.
        delete page;
        return nullptr;
    }
    navigator->push(page);
    return page;
}

} // namespace korvel
