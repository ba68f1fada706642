#include "modules/sales/application/quantity_asterisk_formatter.h"

#include <QRegularExpression>

namespace korvel {

QString QuantityAsteriskFormatter::dropSigns(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char('+'));
    result.remove(QLatin1Char('-'));
    return result;
}

bool QuantityAsteriskFormatter::isQuantityDigits(const QString& text)
{
    static const QRegularExpression endsWithDigits(QStringLiteral("^\\d{1,4}$"));
    return endsWithDigits.match(text.trimmed()).hasMatch();
}

QString QuantityAsteriskFormatter::formatEditUpdate(const QString& oldText, const QString& newText)
{
    static const QRegularExpression validQuantityPattern(QStringLiteral("^\\d{1,4}\\*"));
    if (!newText.contains(QLatin1Char('*')) || validQuantityPattern.match(newText).hasMatch()
        || isQuantityDigits(oldText))
        return newText;
    return oldText;
}

QString QuantityAsteriskFormatter::filter(const QString& oldText, const QString& newText)
{
    return formatEditUpdate(oldText, dropSigns(newText));
}

} // namespace korvel
