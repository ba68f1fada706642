#include "shared/widgets/pin_field.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace korvel {

QLineEdit* createPinField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Surrounding spaces are allowed (they are trimmed), anything else but digits is not.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,12}\\s*")), field));
    return field;
}

} // namespace korvel
