#include "shared/widgets/field_error_label.h"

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
    setText(message);
    setVisible(!message.isEmpty());
}

} // namespace korvel
