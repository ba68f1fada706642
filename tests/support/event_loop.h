#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace korvel::test {

/** Processes events until done() holds or the time runs out; returns done(). */
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

/** A value as a failure message shows it; a widget or other object by its class and object name. */
template <typename T> std::string describe(const T& value)
{
    if constexpr (std::is_convertible_v<T, const QObject*>) {
        const QObject* object = value;
        if (!object)
            return "nullptr";
        return std::string(object->metaObject()->className()) + " \"" + object->objectName().toStdString() + '"';
    } else {
        return testing::PrintToString(value);
    }
}

/**
 * Processes events until read() equals expected or the time runs out. Wrap it in ASSERT_TRUE or
 * EXPECT_TRUE: when the two never meet, the failure shows the last value read and the one awaited.
 */
template <typename Read, typename Expected>
testing::AssertionResult waitUntilEquals(const Read& read, const Expected& expected, int timeoutMs = 5000)
{
    if (waitUntil([&] { return read() == expected; }, timeoutMs))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "after " << timeoutMs << " ms the value is " << describe(read())
                                       << ", awaited " << describe(expected);
}

} // namespace korvel::test
