#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace korvel {

/**
 * Keeps the keyboard in the search field of a keyboard-first screen: when the field loses the focus
 * while its screen is in front, it takes it back right after the next frame, so a scanned or typed
 * code always lands there. Not while a dialog, a menu or a pushed page covers the screen, nor while
 * the host says the behaviour is off (an inner tab that is not selected).
 *
 * Attached for its lifetime: create it with the screen (it is the screen's child) and it detaches
 * itself when destroyed.
 */
class StickySearchFocus : public QObject
{
    Q_OBJECT

public:
    /** Whether the behaviour is on now; asked before scheduling and again in the check. */
    using EnabledCheck = std::function<bool()>;

    StickySearchFocus(QWidget* host, QWidget* field, EnabledCheck enabled = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recoverIfLost();
    void checkAfterFrame();
    bool hostInFront() const;
    bool enabled() const;

    QPointer<QWidget> _host;
    QPointer<QWidget> _field;
    EnabledCheck _enabled;
};

} // namespace korvel
