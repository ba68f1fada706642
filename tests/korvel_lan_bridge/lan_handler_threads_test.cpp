// Devices with requests waiting in their own queue share a bounded number of the host's request threads.
#include "korvel_lan_bridge/lan_handler_threads.h"
#include "support/case_name.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace korvel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/** Tasks that hold their thread until the test lets their device go on, counted by device as they start. */
class HeldTasks
{
public:
    std::function<void()> task(const QString& device)
    {
        return [this, device] {
            std::unique_lock lock(_mutex);
            ++_started[device];
            _changed.notify_all();
            _changed.wait(lock, [&] { return _released.contains(device); });
            ++_finished[device];
            _changed.notify_all();
        };
    }

    void release(const QString& device)
    {
        std::lock_guard lock(_mutex);
        _released.insert(device);
        _changed.notify_all();
    }

    /** Waits until @p device has started @p count tasks; false when the bound passes first. */
    bool waitStarted(const QString& device, int count) { return waitFor(_started, device, count); }
    bool waitFinished(const QString& device, int count) { return waitFor(_finished, device, count); }

    int started(const QString& device)
    {
        std::lock_guard lock(_mutex);
        return _started.value(device);
    }

private:
    bool waitFor(const QHash<QString, int>& counts, const QString& device, int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 30s, [&] { return counts.value(device) >= count; });
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    QHash<QString, int> _started;
    QHash<QString, int> _finished;
    QSet<QString> _released;
};

// Four devices flood (one task running each, eleven waiting) while a fifth device's one task runs. Once the
// fifth's task ends, its thread is not taken by a flooder (together they hold more than pressingThreads):
// two more devices that send one request each both find a thread, the last one included.
TEST(LanHandlerThreadsTest, FloodingDevicesTakeNoFurtherThreadOnceTheyHoldTheirShareTogether)
{
    LanHttpLimits limits;
    ASSERT_EQ(limits.handlerThreads, 6);
    ASSERT_LT(limits.pressingThreads, 4);
    HeldTasks held;
    const QStringList flooders {u"phone-1"_s, u"phone-2"_s, u"phone-3"_s, u"phone-4"_s};
    {
        LanHandlerThreads threads(limits);
        for (const QString& flooder : flooders) {
            threads.post(flooder, LanActionKind::quick, held.task(flooder));
            ASSERT_TRUE(held.waitStarted(flooder, 1));
        }
        threads.post(u"register-5"_s, LanActionKind::quick, held.task(u"register-5"_s));
        ASSERT_TRUE(held.waitStarted(u"register-5"_s, 1));
        for (const QString& flooder : flooders) {
            for (int i = 0; i < 11; ++i)
                threads.post(flooder, LanActionKind::quick, held.task(flooder));
        }

        held.release(u"register-5"_s);
        ASSERT_TRUE(held.waitFinished(u"register-5"_s, 1));
        threads.post(u"register-6"_s, LanActionKind::quick, held.task(u"register-6"_s));
        threads.post(u"register-7"_s, LanActionKind::quick, held.task(u"register-7"_s));
        EXPECT_TRUE(held.waitStarted(u"register-6"_s, 1));
        EXPECT_TRUE(held.waitStarted(u"register-7"_s, 1)) << "the last register found no thread";
        for (const QString& flooder : flooders)
            EXPECT_EQ(held.started(flooder), 1) << flooder.toStdString();

        // Every request still runs, in turn, once let go.
        for (const QString& device : flooders + QStringList {u"register-6"_s, u"register-7"_s})
            held.release(device);
        for (const QString& flooder : flooders)
            EXPECT_TRUE(held.waitFinished(flooder, 12)) << flooder.toStdString();
    }
}

struct SlowKindCase
{
    const char* name;
    LanActionKind kind;
};

class PressingSlowKinds : public ::testing::TestWithParam<SlowKindCase>
{ };

// Two devices flood a slow kind (one running each, five waiting); the first one's running task ends. Its
// next task waits (the other flooder runs one of that kind already), so another device's one request of the
// kind finds the kind's share free: a flood of downloads or logins takes one core at a time, not two.
TEST_P(PressingSlowKinds, FloodingDevicesRunOneOfASlowKindAtATimeTogether)
{
    const LanActionKind kind = GetParam().kind;
    LanHttpLimits limits;
    ASSERT_EQ(limits.pressingSlowActions, 1);
    ASSERT_EQ(kind == LanActionKind::keyDerivation ? limits.keyDerivations : limits.bigAnswers, 2);
    HeldTasks held;
    const QString first = u"phone-1"_s;
    const QString second = u"phone-2"_s;
    const QString other = u"register-3"_s;
    {
        LanHandlerThreads threads(limits);
        for (const QString& flooder : {first, second}) {
            threads.post(flooder, kind, held.task(flooder));
            ASSERT_TRUE(held.waitStarted(flooder, 1));
        }
        for (const QString& flooder : {first, second}) {
            for (int i = 0; i < 5; ++i)
                threads.post(flooder, kind, held.task(flooder));
        }

        held.release(first);
        ASSERT_TRUE(held.waitFinished(first, 1));
        threads.post(other, kind, held.task(other));
        EXPECT_TRUE(held.waitStarted(other, 1)) << "the other device's request found the kind's share taken";
        EXPECT_EQ(held.started(first), 1);

        held.release(second);
        held.release(other);
        EXPECT_TRUE(held.waitFinished(first, 6));
        EXPECT_TRUE(held.waitFinished(second, 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PressingSlowKinds,
                         ::testing::Values(SlowKindCase {"bigAnswers", LanActionKind::bigAnswer},
                                           SlowKindCase {"keyDerivations", LanActionKind::keyDerivation}),
                         test::CaseName());

struct UnsharedCase
{
    const char* name;
    LanActionKind kind;
    int kindLimit;
};

class UnsharedSlowKinds : public ::testing::TestWithParam<UnsharedCase>
{ };

// With the share per device off every request is one queue's, first come first served: a slow kind runs as
// many at once as its own limit allows, however many wait behind them, and a quick request behind them
// still finds a thread.
TEST_P(UnsharedSlowKinds, ASlowKindRunsUpToItsOwnLimit)
{
    const UnsharedCase& row = GetParam();
    LanHttpLimits limits;
    limits.threadsPerDevice = 0;
    limits.keyDerivations = row.kind == LanActionKind::keyDerivation ? row.kindLimit : 1;
    limits.bigAnswers = row.kind == LanActionKind::bigAnswer ? row.kindLimit : 1;
    HeldTasks held;
    const QString slow = u"slow"_s;
    const QString quick = u"quick"_s;
    {
        LanHandlerThreads threads(limits);
        for (int i = 0; i < row.kindLimit + 2; ++i)
            threads.post(u"phone-%1"_s.arg(i % 2), row.kind, held.task(slow));
        EXPECT_TRUE(held.waitStarted(slow, row.kindLimit)) << "the slow kind ran fewer than its limit";
        // The quick request is decided after the slow ones that wait: had one of them been free to start,
        // it would have started before.
        threads.post(u"register-3"_s, LanActionKind::quick, held.task(quick));
        EXPECT_TRUE(held.waitStarted(quick, 1));
        EXPECT_EQ(held.started(slow), row.kindLimit);

        held.release(slow);
        held.release(quick);
        EXPECT_TRUE(held.waitFinished(slow, row.kindLimit + 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, UnsharedSlowKinds,
                         ::testing::Values(UnsharedCase {"keyDerivationsTwo", LanActionKind::keyDerivation, 2},
                                           UnsharedCase {"keyDerivationsThree", LanActionKind::keyDerivation, 3},
                                           UnsharedCase {"bigAnswersTwo", LanActionKind::bigAnswer, 2},
                                           UnsharedCase {"bigAnswersThree", LanActionKind::bigAnswer, 3}),
                         test::CaseName());

} // namespace
