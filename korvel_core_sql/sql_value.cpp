/*
 * Converts a stored value to the type a caller asks for, trying its own type first and falling
 * back to 0, 0.0 or a null string instead of failing.
 */
#include "korvel_core_sql/sql_value.h"

namespace korvel {

qint64 SqlValue::toInteger() const
{
    if (const auto* integer = std::get_if<qint64>(&_value))
        return *integer;
    if (const auto* real = std::get_if<double>(&_value))
        return qint64(*real);
    // The whole text must be an integer: "12" gives 12, but "2.9" and "12abc" give 0, while
    // toReal() reads "2.9" as 2.9.
    if (const auto* text = std::get_if<QString>(&_value))
        return text->toLongLong();
    return 0;
}

double SqlValue::toReal() const
{
    if (const auto* real = std::get_if<double>(&_value))
        return *real;
    if (const auto* integer = std::get_if<qint64>(&_value))
        return double(*integer);
    if (const auto* text = std::get_if<QString>(&_value))
        return text->toDouble();
    return 0.0;
}

QString SqlValue::toText() const
{
    if (const auto* text = std::get_if<QString>(&_value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&_value))
        return QString::number(*integer);
    // Seventeen significant digits let any finite double be read back exactly, at the price of 0.1
    // showing as 0.10000000000000001.
    if (const auto* real = std::get_if<double>(&_value))
        return QString::number(*real, 'g', 17);
    if (const auto* blob = std::get_if<QByteArray>(&_value))
        return QString::fromUtf8(*blob);
    return {};
}

QString SqlValue::toDisplayString() const
{
    if (isNull())
        return QStringLiteral("null");
    if (isBlob())
        return QStringLiteral("<blob %1 bytes>").arg(std::get<QByteArray>(_value).size());
    return toText();
}

} // namespace korvel
