#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace korvel {

/**
 * One value as SQLite stores it: NULL, a 64-bit integer, a double, a text or a blob.
 * Booleans are stored as 1 and 0 and date-times as whole Unix seconds.
 */
class SqlValue
{
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullptr_t) { }
    SqlValue(std::nullopt_t) { }
    SqlValue(int value)
        : _value(qint64(value))
    { }
    SqlValue(long value)
        : _value(qint64(value))
    { }
    SqlValue(qint64 value)
        : _value(value)
    { }
    SqlValue(double value)
        : _value(value)
    { }
    SqlValue(bool value)
        : _value(qint64(value ? 1 : 0))
    { }
    SqlValue(const QString& value)
        : _value(value)
    { }
    SqlValue(QString&& value)
        : _value(std::move(value))
    { }
    SqlValue(const char16_t* value)
        : _value(QString::fromUtf16(value))
    { }
    /**
     * Refused: a narrow literal would otherwise bind as the boolean 1. Write u"text" or a QString
     * (the project builds with QT_NO_CAST_FROM_ASCII).
     */
    SqlValue(const char*) = delete;
    SqlValue(const QByteArray& value)
        : _value(value)
    { }
    SqlValue(const QDateTime& value)
        : _value(toUnixSeconds(value))
    { }
    template <typename T> SqlValue(const std::optional<T>& value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    bool isInteger() const { return std::holds_alternative<qint64>(_value); }
    bool isReal() const { return std::holds_alternative<double>(_value); }
    bool isText() const { return std::holds_alternative<QString>(_value); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(_value); }

    /** The integer, a real truncated toward zero, a text read as a number, or 0. */
    qint64 toInteger() const;
    double toReal() const;
    QString toText() const;
    const Storage& storage() const { return _value; }

    /** A short human form for diagnostics: null, numbers as written, texts as they are. */
    QString toDisplayString() const;

    bool operator==(const SqlValue& other) const = default;

    /** Whole seconds since the epoch, the fraction dropped (toward zero). */
    static qint64 toUnixSeconds(const QDateTime& value) { return value.toMSecsSinceEpoch() / 1000; }

private:
    Storage _value;
};

using SqlArgs = std::vector<SqlValue>;

} // namespace korvel
