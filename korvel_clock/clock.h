#pragma once

#include <QDateTime>
#include <functional>
#include <utility>

namespace korvel {

/**
 * Where the current time comes from. The default reads the system clock; tests hand in their own
 * source to move time (for instance past a lockout window).
 */
class Clock
{
public:
    using Source = std::function<QDateTime()>;

    Clock() = default;
    explicit Clock(Source source)
        : _source(std::move(source))
    { }

    /** The current local date-time. */
    QDateTime now() const { return _source ? _source() : QDateTime::currentDateTime(); }

private:
    Source _source;
};

} // namespace korvel
