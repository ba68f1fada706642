/*
 * An application-wide event filter turns a plain Enter press on a focused, enabled push button
 * into a click and consumes it; other events pass through.
 */
#include "shared/widgets/enter_clicks_buttons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace korvel {

EnterClicksButtons::EnterClicksButtons(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

EnterClicksButtons::~EnterClicksButtons()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool EnterClicksButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Shift+Enter still
    // passes, and repeats of a held Enter do not click again here.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace korvel
