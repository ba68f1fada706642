/*
 * Keeps the busy state and the availability as two separate flags, which refresh() combines into
 * the enabled state, so either can change without losing the other.
 */
#include "shared/widgets/busy_button.h"

#include <QKeyEvent>

namespace korvel {

BusyButton::BusyButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , _idleText(text)
{ }

void BusyButton::setBusy(bool busy, const QString& progressLabel)
{
    _busy = busy;
    setText(busy && !progressLabel.isEmpty() ? progressLabel : _idleText);
    refresh();
}

void BusyButton::setAvailable(bool available)
{
    _available = available;
    refresh();
}

void BusyButton::setIdleText(const QString& text)
{
    _idleText = text;
    // While busy the new text is only stored; setBusy(false) puts it on the button.
    if (!_busy)
        setText(text);
}

void BusyButton::refresh()
{
    setEnabled(_available && !_busy);
}

void BusyButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && isEnabled()) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace korvel
