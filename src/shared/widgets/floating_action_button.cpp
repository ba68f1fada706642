/*
 * The button keeps itself in its host's bottom-right corner by filtering the host's resize and
 * show events and recomputing its place on each.
 */
#include "shared/widgets/floating_action_button.h"

#include <QEvent>

namespace korvel {

namespace {

constexpr int margin = 24;

} // namespace

FloatingActionButton::FloatingActionButton(const QString& text, QWidget* host)
    : QPushButton(text, host)
{
    setProperty("floating", true);
    setCursor(Qt::PointingHandCursor);
    host->installEventFilter(this);
    place();
}

bool FloatingActionButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QPushButton::eventFilter(watched, event);
}

void FloatingActionButton::place()
{
    auto* host = parentWidget();
    if (!host)
        return;
    // Sized first, because the move subtracts the button's own size: 160 x 56 in an 800 x 600 host
    // lands at (616, 520).
    resize(sizeHint());
    move(host->width() - width() - margin, host->height() - height() - margin);
    raise();
}

} // namespace korvel
