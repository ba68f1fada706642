#include "korvel_register_shared/percent_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

std::optional<double> PercentText::read(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    std::string ascii = trimmed.toStdString();
    std::replace(ascii.begin(), ascii.end(), ',', '.');
    // from_chars ignores the process locale and refuses a leading "+", which carries nothing here.
    const std::size_t start = ascii.front() == '+' ? 1 : 0;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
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
