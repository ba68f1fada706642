/*
 * Leaves the parsing to PlainDecimal and builds the refusal on the same read(), so text is refused
 * exactly when it is neither blank nor readable.
 */
#include "korvel_register_shared/percent_text.h"

#include "korvel_register_shared/plain_decimal.h"

namespace korvel {

std::optional<double> PercentText::read(const QString& text)
{
    return PlainDecimal::read(text);
}

QString PercentText::refusal(const QString& text)
{
    if (text.trimmed().isEmpty() || read(text))
        return {};
    return unreadableMessage();
}

QString PercentText::unreadableMessage()
{
    return QStringLiteral("Escribe el porcentaje solo con números y punto decimal, sin % (ej. 12.5).");
}

} // namespace korvel
