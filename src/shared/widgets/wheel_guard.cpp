#include "shared/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace korvel {

namespace {

QAbstractScrollArea* scrollingAncestor(QWidget* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            return area;
    }
    return nullptr;
}

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* field = static_cast<QWidget*>(watched);
        if (field->hasFocus())
            return false;
        // The page around the field scrolls instead. Handed over here, since Qt passes only the wheel
        // events that come from the device on to the parents.
        if (QAbstractScrollArea* area = scrollingAncestor(field)) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = area->viewport();
            const QPointF at = field->mapTo(viewport, wheel->position());
            QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            QApplication::sendEvent(viewport, &scroll);
        }
        event->accept();
        return true;
    }
};

} // namespace

void ignoreWheelUnlessFocused(QWidget* field)
{
    // A wheel turn must not hand the focus to the field either.
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(new WheelGuard(field));
}

} // namespace korvel
