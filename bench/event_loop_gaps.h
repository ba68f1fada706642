#pragma once

// How long the window's thread went without answering: a timer ticks on it every few milliseconds, and the
// largest gap between two ticks is the longest the window could not have taken a key.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace korvel::bench {

/** The largest gap between the ticks of a timer on the window's thread, while it lives. */
class EventLoopGaps
{
public:
    explicit EventLoopGaps(int intervalMs = 5)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(intervalMs);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _largest = std::max(_largest, _sinceTick.restart()); });
        _sinceTick.start();
        _timer.start();
    }
    qint64 largestGapMs()
    {
        _largest = std::max(_largest, _sinceTick.elapsed());
        return _largest;
    }

private:
    QTimer _timer;
    QElapsedTimer _sinceTick;
    qint64 _largest = 0;
};

} // namespace korvel::bench
