#pragma once

// Waits of the benchmarks that drive a window: the window's thread keeps answering its events meanwhile.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace korvel::bench {

/** Answers the window's events until @p done says so. */
inline void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

/** Answers the window's events for @p milliseconds. */
inline void waitFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    waitFor([&] { return timer.elapsed() >= milliseconds; });
}

} // namespace korvel::bench
