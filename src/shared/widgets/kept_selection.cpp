#include "shared/widgets/kept_selection.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace korvel {

KeptSelection::KeptSelection(QLineEdit* field)
    : QObject(field)
    , _field(field)
{
    field->installEventFilter(this);
}

bool KeptSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field)
        return QObject::eventFilter(watched, event);
    // Seen before the field handles the event: on the way out the selection is still there, and on the way
    // back the field changes it only for a click or a Tab, which decide for themselves.
    if (event->type() == QEvent::FocusOut) {
        _left.reset();
        if (_field->hasSelectedText())
            _left = Selection {_field->text(), _field->selectionStart(), int(_field->selectedText().size())};
    } else if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const std::optional<Selection> left = std::exchange(_left, std::nullopt);
        if (left && reason != Qt::MouseFocusReason && !_field->hasSelectedText() && _field->text() == left->text)
            _field->setSelection(left->start, left->length);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
