/*
 * An event filter, parented to a line edit, selects the field's whole text on focus-in, except
 * when the focus came from the mouse, a window activation or a closing popup.
 */
#include "shared/widgets/select_on_focus.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace korvel {

SelectOnFocus::SelectOnFocus(QLineEdit* field)
    : QObject(field)
{
    field->installEventFilter(this);
}

void SelectOnFocus::install(QLineEdit* field)
{
    // The filter is looked up among the field's direct children, so installing twice on one field
    // adds nothing.
    if (!field->findChild<SelectOnFocus*>(QString(), Qt::FindDirectChildrenOnly))
        new SelectOnFocus(field);
}

bool SelectOnFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A window coming back keeps the cashier's cursor; a popup closing keeps it too.
        if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason
            && reason != Qt::PopupFocusReason)
            static_cast<QLineEdit*>(watched)->selectAll();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
