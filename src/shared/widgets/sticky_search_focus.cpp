/*
 * Gives the focus back to a field that loses it while its host is visible. The filter sees the
 * field's focus-out, recoverIfLost() makes a first check and queues checkAfterFrame(), which
 * checks again, also rules out popups, modal dialogs and a covered page, and then sets the focus.
 */
#include "shared/widgets/sticky_search_focus.h"

#include "shared/widgets/root_navigator.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace korvel {

StickySearchFocus::StickySearchFocus(QWidget* host, QWidget* field, EnabledCheck enabled)
    : QObject(host)
    , _host(host)
    , _field(field)
    , _enabled(std::move(enabled))
{
    field->installEventFilter(this);
}

bool StickySearchFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::FocusOut)
        recoverIfLost();
    return QObject::eventFilter(watched, event);
}

void StickySearchFocus::recoverIfLost()
{
    if (!hostInFront() || !enabled() || _field->hasFocus())
        return;
    // Zero-delay: after the events of this frame, once the new focus owner is known.
    QTimer::singleShot(0, this, &StickySearchFocus::checkAfterFrame);
}

void StickySearchFocus::checkAfterFrame()
{
    // Asked again because the field may have been destroyed, the host hidden or the focus regained
    // before the timer fired.
    if (_field == nullptr || !hostInFront() || !enabled() || _field->hasFocus())
        return;
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return;
    // A host for which no navigator is found skips this test.
    if (const RootNavigator* navigator = RootNavigator::of(_host); navigator != nullptr && !navigator->isCurrent(_host))
        return;
    _field->setFocus(Qt::OtherFocusReason);
}

bool StickySearchFocus::hostInFront() const
{
    return _host != nullptr && _field != nullptr && _host->isVisible();
}

bool StickySearchFocus::enabled() const
{
    // No check given means always on; calling an empty std::function would throw.
    return !_enabled || _enabled();
}

} // namespace korvel
