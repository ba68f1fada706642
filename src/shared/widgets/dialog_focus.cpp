#include "shared/widgets/dialog_focus.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace korvel {

namespace {

bool takesInput(const QWidget* widget)
{
    if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QCheckBox*>(widget)
        || qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

/** The window that the dialog belongs to: its parent's, or none for a dialog of its own. */
QWidget* ownerWindow(const QWidget* dialog)
{
    return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
}

/** Where the keyboard was when @p dialog opened: the focused widget, else its owner window's focus. */
QWidget* focusBefore(const QWidget* dialog)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != dialog)
        return focused;
    QWidget* owner = ownerWindow(dialog);
    return owner ? owner->focusWidget() : nullptr;
}

/** Registers the button marked default with its dialog again, now that it is inside it. */
void registerDefaultButton(QDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->window() == dialog) {
            button->setDefault(false);
            button->setDefault(true);
            return;
        }
    }
}

bool isDialogWindow(const QWidget* widget)
{
    return widget->isWindow() && widget->windowType() != Qt::Popup && qobject_cast<const QDialog*>(widget);
}

} // namespace

QWidget* firstDialogField(QWidget* dialog)
{
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (widget->window() == dialog && takesInput(widget))
            return widget;
    }
    return nullptr;
}

DialogFocus::DialogFocus(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

DialogFocus::~DialogFocus()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool DialogFocus::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous shows and hides are the window system's (minimising, restoring), not an opening.
    if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous()
        || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && isDialogWindow(widget))
        opened(static_cast<QDialog*>(widget));
    else if (event->type() == QEvent::Hide && _returnTo.contains(widget))
        closed(widget);
    return false;
}

void DialogFocus::opened(QDialog* dialog)
{
    if (!_returnTo.contains(dialog))
        connect(dialog, &QObject::destroyed, this, [this, dialog] { _returnTo.remove(dialog); });
    _returnTo.insert(dialog, focusBefore(dialog));
    registerDefaultButton(dialog);
    // A dialog that placed its own focus keeps it; the dialog's own show handler runs after this.
    const QWidget* own = dialog->focusWidget();
    if (!own || own == dialog || !own->isVisible()) {
        if (QWidget* field = firstDialogField(dialog))
            field->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The window system maps the window after this: the request waits for it where it must.
    dialog->activateWindow();
}

void DialogFocus::closed(QWidget* dialog)
{
    QWidget* before = _returnTo.take(dialog);
    QWidget* window = before ? before->window() : ownerWindow(dialog);
    if (!window || window == dialog || !window->isVisible())
        return;
    // Another dialog that is still open keeps the keyboard; so does a window the person moved to.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != dialog && modal != window)
        return;
    const QWidget* active = QApplication::activeWindow();
    if (active && active != dialog && active != window)
        return;
    // What the screen focused while the dialog was open wins over what had the focus before.
    if (before && !window->focusWidget() && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    window->activateWindow();
}

} // namespace korvel
