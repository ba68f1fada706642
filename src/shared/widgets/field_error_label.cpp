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
    // A dialog keeps the size it opened with: it grows to show a message of two lines whole, not clipped.
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isVisible()) {
        dialog->layout()->activate();
        dialog->adjustSize();
    }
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
