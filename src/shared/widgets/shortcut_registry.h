#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace korvel {

/** Where a key binding applies; an inner scope wins over an outer one for the same key. */
enum class ShortcutScope
{
    Window = 0, ///< the main window: acts wherever the focus is inside it
    Frame = 1, ///< a frame shown inside the window (a tab's screen)
    Page = 2, ///< a page pushed on the navigator
    Dialog = 3, ///< a dialog
};

/**
 * The one table of the application's keyboard shortcuts. Each binding names a key, a scope and the
 * widget that owns it; it acts only while that widget is on screen and not covered by a modal dialog
 * or another window, so a key of a page hidden under a pushed page or a dialog does nothing. Among the
 * bindings of a key that can act, the innermost scope goes first; a handler that answers false passes
 * the key on to the next one, and finally to the focused widget.
 *
 * A key is bound once per scope and owner: a second binding of the same key for the same owner and
 * scope, or for an owner nested in another one that has it, is refused and listed in conflicts().
 * Key-down and key-repeat events count; key releases never do. Bindings go away with their owner.
 */
class ShortcutRegistry : public QObject
{
    Q_OBJECT

public:
    /** Answers whether the key press was handled. */
    using Handler = std::function<bool()>;

    struct Binding
    {
        QKeyCombination key;
        ShortcutScope scope;
        QPointer<QWidget> owner;
        QString description;
        Handler handler;
        quint64 id = 0;
    };

    /** Watches the key presses of the whole application while it exists. */
    explicit ShortcutRegistry(QObject* parent = nullptr);
    ~ShortcutRegistry() override;

    /**
     * Binds @p key for @p owner in @p scope. Returns the binding's id, or 0 when the key is already bound
     * there (the conflict is kept and logged).
     */
    quint64 bind(QKeyCombination key, ShortcutScope scope, QWidget* owner, const QString& description, Handler handler);
    void unbind(quint64 id);

    /** Every live binding, for the record of who uses which key. */
    std::vector<Binding> bindings() const;
    /** One line per refused binding: the key, the scope and both descriptions. */
    const QStringList& conflicts() const { return _conflicts; }

    /**
     * Whether @p owner's bindings may act now: it is on screen, and neither a modal dialog nor another
     * active window covers it.
     */
    static bool isOwnerCurrent(const QWidget* owner);

    /** Offers a key press to the bindings, innermost scope first; true when one handled it. */
    bool dispatch(const QKeyEvent& event);

    /**
     * The key press being offered while a handler runs (null otherwise), for a handler that acts on
     * key-down only and lets a held key's repeats pass on.
     */
    const QKeyEvent* currentEvent() const { return _current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(QObject* owner);

    std::vector<Binding> _bindings;
    QStringList _conflicts;
    quint64 _nextId = 1;
    /** The key press already offered and passed on, while Qt walks it up to the parents. */
    const QEvent* _passedOn = nullptr;
    QPointer<QObject> _passedOnReceiver;
    const QKeyEvent* _current = nullptr;
};

} // namespace korvel
