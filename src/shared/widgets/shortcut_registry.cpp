/*
 * Keeps a list of key bindings and offers key presses to those whose owner can act at that moment.
 * bind() normalizes the key and refuses overlaps; the application-wide event filter hands a press
 * to dispatch(), which gathers the candidates, orders them and runs their handlers until one
 * answers true. A press that nobody handled is remembered, so its trip up the parents is not
 * dispatched anew. The application object must exist before the registry is built and still exist
 * when it is destroyed.
 */
#include "shared/widgets/shortcut_registry.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace korvel {

namespace {

QKeyCombination normalized(QKeyCombination key)
{
    // The same key on the numeric keypad is the same shortcut.
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

QString scopeName(ShortcutScope scope)
{
    switch (scope) {
    case ShortcutScope::Window:
        return QStringLiteral("ventana");
    case ShortcutScope::Frame:
        return QStringLiteral("marco");
    case ShortcutScope::Page:
        return QStringLiteral("página");
    case ShortcutScope::Dialog:
        return QStringLiteral("diálogo");
    }
    return {};
}

/** Whether one owner contains the other (or they are the same widget). */
bool nested(const QWidget* a, const QWidget* b)
{
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

// Counts the widget itself, so a top-level widget without a parent gives 1, a child of it 2, and
// null 0.
int depth(const QWidget* widget)
{
    int levels = 0;
    for (; widget; widget = widget->parentWidget())
        ++levels;
    return levels;
}

// Counts an object as its own ancestor. A null object answers false, so once the last receiver has
// been destroyed a press is treated as a new one.
bool isAncestorOrSelf(const QObject* ancestor, const QObject* object)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

ShortcutRegistry::ShortcutRegistry(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

ShortcutRegistry::~ShortcutRegistry()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

quint64 ShortcutRegistry::bind(QKeyCombination key, ShortcutScope scope, QWidget* owner, const QString& description,
                               Handler handler)
{
    Q_ASSERT(owner);
    key = normalized(key);
    for (const Binding& other : _bindings) {
        // Two sibling pages may both bind the same key in Page scope, since neither contains the
        // other; a page and a widget inside it may not. The same key in different scopes is no
        // conflict, because dispatch() puts those in order.
        if (other.key != key || other.scope != scope || !other.owner || !nested(other.owner, owner))
            continue;
        const QString conflict
            = QStringLiteral("%1 (%2): \"%3\" choca con \"%4\"")
                  .arg(QKeySequence(key).toString(), scopeName(scope), description, other.description);
        _conflicts.append(conflict);
        qWarning().noquote() << "Atajo repetido:" << conflict;
        // Real ids start at 1, so passing this 0 to unbind() removes nothing.
        return 0;
    }
    const quint64 id = _nextId++;
    _bindings.push_back({key, scope, owner, description, std::move(handler), id});
    // One owner may hold many bindings; the unique connection keeps forget() to a single call when
    // it is destroyed.
    connect(owner, &QObject::destroyed, this, &ShortcutRegistry::forget, Qt::UniqueConnection);
    return id;
}

void ShortcutRegistry::unbind(quint64 id)
{
    std::erase_if(_bindings, [id](const Binding& binding) { return binding.id == id; });
}

void ShortcutRegistry::forget(QObject* owner)
{
    // QPointers are cleared before destroyed is emitted, so comparing with the pointer alone would
    // miss the very bindings that have to go.
    std::erase_if(_bindings, [owner](const Binding& binding) { return !binding.owner || binding.owner == owner; });
}

std::vector<ShortcutRegistry::Binding> ShortcutRegistry::bindings() const
{
    std::vector<Binding> live;
    std::copy_if(_bindings.begin(), _bindings.end(), std::back_inserter(live),
                 [](const Binding& binding) { return !binding.owner.isNull(); });
    return live;
}

bool ShortcutRegistry::isOwnerCurrent(const QWidget* owner)
{
    if (!owner || !owner->isVisible())
        return false;
    const QWidget* window = owner->window();
    // While a menu or a drop-down list is open, no binding acts and the keys are left to the
    // popup.
    if (QApplication::activePopupWidget())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window)
        return false;
    const QWidget* active = QApplication::activeWindow();
    // With no active window in the application, a visible owner still counts as current.
    return !active || active == window;
}

bool ShortcutRegistry::dispatch(const QKeyEvent& event)
{
    const QKeyCombination key = normalized(event.keyCombination());
    // These are copies, so a handler may bind or unbind, changing _bindings, without disturbing
    // the loop or destroying the function that is running.
    std::vector<Binding> candidates;
    for (const Binding& binding : _bindings) {
        if (binding.key == key && isOwnerCurrent(binding.owner))
            candidates.push_back(binding);
    }
    // Inner scopes first; within a scope, the owner nested deepest.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Binding& a, const Binding& b) {
        // The enum's values rise inwards: Dialog (3) sorts ahead of Page (2), Frame (1) and Window
        // (0). Renumbering them would change who is asked first.
        if (a.scope != b.scope)
            return a.scope > b.scope;
        return depth(a.owner) > depth(b.owner);
    });
    // A handler may run a nested event loop whose key presses come back through here; restoring
    // the outer event afterwards keeps currentEvent() right for the handler still running.
    const QKeyEvent* outer = std::exchange(_current, &event);
    bool handled = false;
    for (const Binding& binding : candidates) {
        // A handler run before may have closed this owner.
        if (binding.owner && isOwnerCurrent(binding.owner) && binding.handler()) {
            handled = true;
            break;
        }
    }
    _current = outer;
    return handled;
}

bool ShortcutRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease) {
        // A new key press begins (or the last one ended): the next press is a new event even at the
        // same address.
        _passedOn = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // Qt offers an unhandled key press to each parent in turn; it is dispatched only the first time.
    if (event == _passedOn && isAncestorOrSelf(watched, _passedOnReceiver)) {
        _passedOnReceiver = watched;
        return false;
    }
    _passedOn = nullptr;
    if (dispatch(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // Recorded only after dispatch(), because presses handled in a nested event loop could have
    // overwritten both fields meanwhile.
    _passedOn = event;
    _passedOnReceiver = watched;
    return false;
}

} // namespace korvel
