/*
 * Reads a whole number in two steps, a pattern that fixes the accepted form and then a 64-bit
 * conversion, and bases the refusal message on that same reading.
 */
#include "korvel_register_shared/count_text.h"

#include <QRegularExpression>
#include <charconv>
#include <string>

namespace korvel {

std::optional<qint64> CountText::read(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    const std::string ascii = trimmed.toStdString();
    // std::from_chars takes a leading minus but no plus, so "+12" is converted from its second
    // character.
    const std::size_t start = ascii.front() == '+' ? 1 : 0;
    qint64 value = 0;
    // Digits too many for 64 bits give result_out_of_range: no count.
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

QString CountText::refusal(const QString& text)
{
    // This tests whether a value was read, not the value itself, so "0" is not refused.
    if (text.trimmed().isEmpty() || read(text))
        return {};
    return unreadableMessage();
}

QString CountText::unreadableMessage()
{
    return QStringLiteral("Escribe un número entero, sin decimales ni comas (ej. 12).");
}

} // namespace korvel
