/*
 * Keeps the pushed pages in a list beside the stacked widget, with the routes as the entry left
 * when that list is empty. A push notes the focused widget and moves the focus into the new page;
 * a pop asks the page with a close event, removes it and gives the focus back. Both end by
 * announcing the new top entry.
 */
#include "shared/widgets/root_navigator.h"

#include "shared/widgets/shortcut_registry.h"

#include <QApplication>
#include <QCloseEvent>

namespace korvel {

namespace {

// Clears itself when the navigator is destroyed, after which the next one constructed takes the
// place.
QPointer<RootNavigator> g_root;

void focusPage(QWidget* page)
{
    // Follow the whole proxy chain: a page may hand its focus to a form that hands it to its first field.
    QWidget* target = page;
    while (target->focusProxy() != nullptr)
        target = target->focusProxy();
    if (target->focusPolicy() != Qt::NoFocus) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A page without a focus of its own hands it to its first control in tab order.
    for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
        // The focus chain is a ring through the whole window, so widgets outside the page are
        // skipped. Visibility is asked relative to the page, which may not be on screen yet
        // itself.
        if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisibleTo(page)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
}

} // namespace

RootNavigator* rootNavigatorKey()
{
    return g_root.data();
}

RootNavigator::RootNavigator(QWidget* routes, QWidget* parent)
    : QStackedWidget(parent)
    , _routes(routes)
{
    setObjectName(QStringLiteral("rootNavigator"));
    addWidget(routes);
    if (g_root.isNull())
        g_root = this;
}

RootNavigator::~RootNavigator() = default;

RootNavigator* RootNavigator::of(const QWidget* widget)
{
    // The search starts at the parent, so a navigator passed in finds the one around it, not
    // itself.
    for (QWidget* current = widget != nullptr ? widget->parentWidget() : nullptr; current != nullptr;
         current = current->parentWidget()) {
        if (auto* navigator = qobject_cast<RootNavigator*>(current))
            return navigator;
    }
    return nullptr;
}

void RootNavigator::bindEscape(ShortcutRegistry& shortcuts)
{
    shortcuts.bind(Qt::Key_Escape, ShortcutScope::Window, this, QStringLiteral("Cerrar la página abierta"),
                   [this] { return canPop() && pop(); });
}

void RootNavigator::push(QWidget* page)
{
    // The focus is read before the page is switched, since hiding the old page can move it.
    _pushed.append(Entry {page, QApplication::focusWidget()});
    addWidget(page);
    setCurrentWidget(page);
    focusPage(page);
    Q_EMIT topChanged(page);
}

bool RootNavigator::pop()
{
    if (_pushed.isEmpty())
        return false;
    QWidget* page = _pushed.last().page;
    QCloseEvent closing;
    QApplication::sendEvent(page, &closing);
    // The close handler is the page's own code and may itself push or pop. If the top entry is no
    // longer the page that was asked, nothing more is removed.
    if (!closing.isAccepted() || _pushed.isEmpty() || _pushed.last().page != page)
        return false;
    const Entry entry = _pushed.takeLast();
    removeWidget(page);
    page->hide();
    // The pop may come from one of the page's own buttons, so the deletion waits for the event
    // loop.
    page->deleteLater();
    QWidget* below = top();
    setCurrentWidget(below);
    if (entry.previousFocus != nullptr && below->isAncestorOf(entry.previousFocus))
        entry.previousFocus->setFocus(Qt::OtherFocusReason);
    else
        focusPage(below);
    Q_EMIT topChanged(below);
    return true;
}

QWidget* RootNavigator::top() const
{
    return _pushed.isEmpty() ? _routes : _pushed.last().page;
}

bool RootNavigator::isCurrent(const QWidget* widget) const
{
    if (widget == nullptr || QApplication::activeModalWidget() != nullptr
        || QApplication::activePopupWidget() != nullptr)
        return false;
    const QWidget* entry = top();
    return widget == entry || (entry->isAncestorOf(widget) && widget->isVisibleTo(entry));
}

} // namespace korvel
