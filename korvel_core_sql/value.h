#pragma once

#include <QDebug>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvel {

// clang-format off
/** A floating value given for an integral field, which a conversion would silently truncate. */
template <typename T, typename U>
concept TruncatesToIntegral = std::is_integral_v<T> && std::is_floating_point_v<std::remove_cvref_t<U>>;

/** What a Value<T> takes besides T itself, NULL and a nullable row field. */
template <typename T, typename U>
concept ConvertsToField = std::is_constructible_v<T, U&&>
    && !std::is_same_v<std::decay_t<U>, T>
    && !std::is_same_v<std::decay_t<U>, std::nullopt_t>
    && !std::is_same_v<std::decay_t<U>, std::optional<T>>
    && !TruncatesToIntegral<T, U>;
// clang-format on

/**
 * One field of a companion: absent (an insert takes the column default, an update leaves the column
 * as it is), present with a value, or present as NULL.
 */
template <typename T> class Value
{
public:
    Value() = default;
    Value(const T& value)
        : _state(State::Present)
        , _value(value)
    { }
    Value(T&& value)
        : _state(State::Present)
        , _value(std::move(value))
    { }
    Value(std::nullopt_t)
        : _state(State::Null)
    { }
    /** A nullable row field: present with its value, or present as NULL. */
    Value(const std::optional<T>& value)
        : _state(value ? State::Present : State::Null)
        , _value(value)
    { }
    /** Anything T converts from, such as an int for a qint64 field or a literal for a QString field. */
    template <typename U>
    requires ConvertsToField<T, U> Value(U&& value)
        : _state(State::Present)
        , _value(T(std::forward<U>(value)))
    { }
    /**
     * Refused: a floating value for an integral field would be truncated (1999.99 stored as 1999).
     * Convert explicitly, rounding as the field's unit needs (for instance to cents).
     */
    template <typename U>
    requires TruncatesToIntegral<T, U> Value(U&&)
    = delete;

    static Value absent() { return Value(); }

    bool isAbsent() const { return _state == State::Absent; }
    bool isPresent() const { return _state != State::Absent; }
    bool isNull() const { return _state == State::Null; }

    /** The value when present and not NULL. */
    const T& value() const { return *_value; }
    /** The value as a nullable field: empty when NULL or absent. */
    const std::optional<T>& optional() const { return _value; }

    bool operator==(const Value& other) const = default;

private:
    enum class State : unsigned char
    {
        Absent,
        Null,
        Present
    };
    State _state = State::Absent;
    std::optional<T> _value;
};

} // namespace korvel
