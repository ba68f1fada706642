/*
 * Decides what the search field holds after an edit and explains a refused asterisk. An edit is
 * accepted or rolled back whole: filter() strips the signs from typed text and hands the result to
 * formatEditUpdate(), which returns either that text or the old one.
 */
#include "modules/sales/application/quantity_asterisk_formatter.h"

#include "modules/sales/application/quantity_prefix.h"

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

QString QuantityAsteriskFormatter::refusal(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // "12345" gets the limit message of PieceQuantity::read(), while "abc" or a blank text gets
    // the hint to type a quantity first.
    if (digits.match(text.trimmed()).hasMatch())
        return PieceQuantity::read(text.trimmed()).refusal;
    return QStringLiteral("Escribe primero la cantidad y luego * (ej. 3*código).");
}

QString QuantityAsteriskFormatter::formatEditUpdate(const QString& oldText, const QString& newText)
{
    static const QRegularExpression validQuantityPattern(QStringLiteral("^\\d{1,4}\\*"));
    // Text without an asterisk passes at once. Going from "abc" to "abc*" fails all three tests,
    // so the field stays at "abc".
    if (!newText.contains(QLatin1Char('*')) || validQuantityPattern.match(newText).hasMatch()
        || isQuantityDigits(oldText))
        return newText;
    return oldText;
}

QString QuantityAsteriskFormatter::filter(const QString& oldText, const QString& newText, bool ofACode)
{
    return formatEditUpdate(oldText, ofACode ? newText : dropSigns(newText));
}

} // namespace korvel
