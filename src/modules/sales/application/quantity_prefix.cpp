/*
 * Splits a typed quantity from the code behind it and judges whether the quantity suits a product
 * sold by the piece. parse() and isWaitingForCode() share one pattern and only recognise the form
 * of the text; range and whole-number checks belong to PieceQuantity::read().
 */
#include "modules/sales/application/quantity_prefix.h"

#include "korvel_register_shared/count_text.h"

#include <QRegularExpression>

namespace korvel {

namespace {

// The number is capture group 1 and parse() reads the code from group 2, so another capturing
// group in here would shift the code.
const QString QuantityPattern = QStringLiteral("(\\d+(?:[.,]\\d+)?)\\*");

} // namespace

std::optional<QuantityPrefix> QuantityPrefix::parse(const QString& text)
{
    static const QRegularExpression pattern(u'^' + QuantityPattern + QStringLiteral("(.+)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString code = match.captured(2).trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return QuantityPrefix {match.captured(1), code};
}

bool QuantityPrefix::isWaitingForCode(const QString& text)
{
    static const QRegularExpression pattern(u'^' + QuantityPattern + u'$');
    return pattern.match(text.trimmed()).hasMatch();
}

PieceQuantity PieceQuantity::read(const QString& quantityText)
{
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    const QString pieces = QStringLiteral("Para productos por pieza usa cantidad entera (ej. 3*código).");
    // Decimals such as "1,5", an empty text and surrounding spaces all stop here, since this
    // function does not trim.
    if (!whole.match(quantityText).hasMatch())
        return {std::nullopt, pieces};
    const std::optional<qint64> count = CountText::read(quantityText);
    // Digits too long for a 64-bit number are far above the limit too.
    if (!count || *count > MaximumPieces)
        return {std::nullopt, QStringLiteral("La cantidad máxima por partida en ventas es de 9,999 piezas/kg.")};
    // "0" or "000" passes the digit test and is refused here with the whole-number message.
    if (*count < 1)
        return {std::nullopt, pieces};
    // The comparison is strict: 500 pieces need no mouse confirmation, 501 do.
    return {int(*count), QString(), *count > MouseConfirmationAbove};
}

} // namespace korvel
