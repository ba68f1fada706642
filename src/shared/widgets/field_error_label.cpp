#include "shared/widgets/field_error_label.h"

#include "korvel_register_shared/entry_bounds.h"
#include "shared/widgets/select_on_focus.h"

#include <QDialog>
#include <QLayout>
#include <QLineEdit>

namespace korvel {

FieldErrorLabel::FieldErrorLabel(const QString& objectName, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(objectName);
    setProperty("role", QStringLiteral("error"));
    setWordWrap(true);
    hide();
}

void FieldErrorLabel::setMessage(const QString& message)
{
    if (message == text() && isVisibleTo(window()) == !message.isEmpty())
        return;
    setText(message);
    setVisible(!message.isEmpty());
    // A dialog fits its rows at once: it grows to show a message of two lines whole and gives the room back when
    // the message goes, never another row's. The layout gives the line its width, the line then holds its
    // height for that width.
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isVisible() && dialog->layout()) {
        dialog->layout()->activate();
        holdWholeHeight();
        dialog->adjustSize();
    }
}

void FieldErrorLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    holdWholeHeight();
}

bool FieldErrorLabel::hasHeightForWidth() const
{
    // A form layout with hidden rows answers short when asked for the height of a wrapped line at its width, and
    // squeezed the row under the line away. The line holds that height as its minimum instead, which every
    // layout keeps.
    return false;
}

QSize FieldErrorLabel::sizeHint() const
{
    const QSize wrapped = QLabel::sizeHint();
    return minimumHeight() > 0 ? QSize(wrapped.width(), minimumHeight()) : wrapped;
}

void FieldErrorLabel::holdWholeHeight()
{
    const int whole = text().isEmpty() ? 0 : heightForWidth(width());
    if (minimumHeight() != whole)
        setMinimumHeight(whole);
}

FieldErrorLabel* FieldErrorLabel::watching(QLineEdit* field, std::function<QString(const QString&)> errorOf)
{
    auto* label = new FieldErrorLabel(field->objectName() + QStringLiteral("Error"));
    label->_field = field;
    connect(field, &QLineEdit::textChanged, label,
            [label, errorOf = std::move(errorOf)](const QString& text) { label->setMessage(errorOf(text)); });
    return label;
}

bool FieldErrorLabel::focusIfRefused() const
{
    if (text().isEmpty())
        return false;
    if (_field)
        _field->setFocus(Qt::OtherFocusReason);
    return true;
}

FieldErrorLabel* FieldErrorLabel::forAmount(QLineEdit* field)
{
    SelectOnFocus::install(field);
    return watching(field,
                    [](const QString& text) { return EntryBounds::amountRefusal(text, AmountSign::NotNegative); });
}

} // namespace korvel
