#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>

namespace korvel {

/**
 * The navigator of the whole window: at the bottom the routes (the router's pages), over them the
 * full pages that screens push, such as a settings page or a product form. Only the topmost entry is
 * shown. Escape closes the topmost pushed page once bindEscape() has bound it in the shortcut registry
 * (in the window's scope, so a page, frame or dialog that binds Escape itself goes first).
 *
 * Pushed pages are owned by the navigator and deleted when popped. A page may refuse to close by
 * ignoring the QCloseEvent it receives first (for example to keep unsaved input).
 */
class ShortcutRegistry;

class RootNavigator : public QStackedWidget
{
    Q_OBJECT

public:
    /** @p routes is the bottom entry and is never popped. */
    explicit RootNavigator(QWidget* routes, QWidget* parent = nullptr);
    ~RootNavigator() override;

    /** The navigator that holds @p widget, or nullptr. */
    static RootNavigator* of(const QWidget* widget);

    /**
     * Binds Escape in @p shortcuts: it closes the topmost pushed page, and passes the key on when there is
     * none or the page refuses to close.
     */
    void bindEscape(ShortcutRegistry& shortcuts);

    /** Shows @p page over everything and gives it the focus (its focus proxy, if set). */
    void push(QWidget* page);
    /** Closes the topmost pushed page if it agrees; false when there is none or it refused. */
    bool pop();
    /** True while at least one pushed page is open. */
    bool canPop() const { return !_pushed.isEmpty(); }
    /** The topmost entry: the last pushed page, or the routes. */
    QWidget* top() const;

    /**
     * True when @p widget belongs to the topmost entry and is shown in it, and no modal dialog or
     * popup menu is open. Every global key handler checks this before it acts.
     */
    bool isCurrent(const QWidget* widget) const;

Q_SIGNALS:
    /** A page was pushed or popped. */
    void topChanged(QWidget* top);

private:
    struct Entry
    {
        QWidget* page;
        /** Where the focus was before the push; it returns there after the pop. */
        QPointer<QWidget> previousFocus;
    };

    QWidget* _routes;
    QList<Entry> _pushed;
};

/**
 * The process-wide root navigator (the one of the main window), or nullptr while none exists. For
 * callers without a widget of their own that must show something over everything.
 */
RootNavigator* rootNavigatorKey();

} // namespace korvel
