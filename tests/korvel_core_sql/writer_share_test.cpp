// While other parties write, a pressing lane takes only its share of the one writer's time.
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/work_lane.h"
#include "korvel_core_sql/writer_share.h"
#include "support/case_name.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace korvel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = WriterShare::Clock;

Clock::time_point at(std::chrono::milliseconds since)
{
    return Clock::time_point(since);
}

/** One task the writer ran: whether its lane was pressing, and from when to when (ms). */
struct Ran
{
    bool pressing;
    std::chrono::milliseconds from;
    std::chrono::milliseconds to;
};

struct ShareCase
{
    const char* name;
    std::vector<Ran> ran;
    std::chrono::milliseconds askedAt;
    bool mayStart;
};

class PressingShare : public ::testing::TestWithParam<ShareCase>
{ };

// A fifth of the writer's time; others count as writing for 20 ms after their last write; 5 ms saved at most.
const WriterShare::Limits limits {0.2, 20ms, 5ms};

TEST_P(PressingShare, APressingTaskStartsOnlyWithinItsShareWhileOthersWrite)
{
    WriterShare share(limits);
    for (const Ran& task : GetParam().ran)
        share.ran(task.pressing, at(task.from), at(task.to));
    EXPECT_EQ(share.pressingMayStart(at(GetParam().askedAt)), GetParam().mayStart);
}

constexpr bool others = false;
constexpr bool pressing = true;

INSTANTIATE_TEST_SUITE_P(
    Moments, PressingShare,
    ::testing::Values(
        ShareCase {"aloneOnTheWriter", {{pressing, 0ms, 100ms}, {pressing, 100ms, 200ms}}, 200ms, true},
        // 8 ms of others' writes earn 2 ms.
        ShareCase {"withinWhatOthersEarned", {{others, 0ms, 8ms}, {pressing, 8ms, 9ms}}, 9ms, true},
        ShareCase {"overdrawnWhileOthersWrite", {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}}, 19ms, false},
        ShareCase {"earnedBackByOthersWrites",
                   {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}, {others, 19ms, 51ms}},
                   51ms,
                   true},
        ShareCase {"notYetEarnedBack",
                   {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}, {others, 19ms, 49ms}},
                   49ms,
                   false},
        ShareCase {"othersFellQuiet", {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}}, 28ms, true},
        ShareCase {"othersStillWriting", {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}}, 27ms, false},
        // A long write of the others saves no more than 5 ms for later.
        ShareCase {"noSavingsBeyondTheLimit", {{others, 0ms, 100ms}, {pressing, 100ms, 106ms}}, 106ms, false},
        // The debt of a contention that ended is not carried into the next one.
        ShareCase {"aQuietSpellClearsTheDebt",
                   {{others, 0ms, 8ms}, {pressing, 8ms, 18ms}, {others, 50ms, 51ms}},
                   51ms,
                   true},
        // Writing alone is never charged to a later contention.
        ShareCase {"writingAloneIsNotCharged", {{pressing, 0ms, 100ms}, {others, 100ms, 104ms}}, 104ms, true}),
    test::CaseName());

/** What lets the pressing task that overdrew its share go. */
enum class Release
{
    AnotherPartyWrites,
    OthersFallQuiet,
    WriterStops,
};

struct WaitCase
{
    const char* name;
    Release release;
    QStringList order;
};

class PressingWait : public ::testing::TestWithParam<WaitCase>
{
public:
    /** A task that moves the writer's clock on by @p took and records @p name as it runs. */
    std::function<void()> task(const QString& name, std::chrono::milliseconds took)
    {
        return [this, name, took] {
            _now += took.count();
            std::lock_guard lock(_mutex);
            _ran.append(name);
        };
    }

    QStringList ran()
    {
        std::lock_guard lock(_mutex);
        return _ran;
    }

    WriterShare share(std::chrono::milliseconds quiet)
    {
        return WriterShare({0.2, quiet, 5ms}, [this] { return at(std::chrono::milliseconds(_now.load())); });
    }

    void advance(std::chrono::milliseconds by) { _now += by.count(); }

private:
    std::atomic<std::int64_t> _now {0};
    std::mutex _mutex;
    QStringList _ran;
};

std::shared_ptr<WorkLane> pressingLane()
{
    auto lane = std::make_shared<WorkLane>();
    lane->setPressing(true);
    return lane;
}

// The till wrote 10 ms, a flooding device then 20 ms: its next task waits, on the writer itself, until
// the till writes again, the till falls quiet, or the writer stops; never lost, never run early.
TEST_P(PressingWait, APressingTaskThatOverdrewWaitsForWhatReleasesIt)
{
    const Release release = GetParam().release;
    DatabaseWorker writer(share(release == Release::OthersFallQuiet ? 50ms : std::chrono::hours(1)));
    const std::shared_ptr<WorkLane> flood = pressingLane();
    std::promise<void> tillHeld;
    writer.post([this, held = tillHeld.get_future().share()] {
        held.wait();
        task(u"till"_s, 10ms)();
    });
    QFuture<void> first = writer.submit(task(u"flood 1"_s, 20ms), flood);
    QFuture<void> second = writer.submit(task(u"flood 2"_s, 1ms), flood);
    tillHeld.set_value();
    first.waitForFinished();

    // The writer is free, yet the flood's second task does not start.
    EXPECT_FALSE(second.isFinished());
    std::future<void> observed = std::async(std::launch::async, [second]() mutable { second.waitForFinished(); });
    EXPECT_EQ(observed.wait_for(500ms), std::future_status::timeout) << ran().join(u", ").toStdString();

    switch (release) {
    case Release::AnotherPartyWrites:
        writer.post(task(u"till again"_s, 100ms));
        break;
    case Release::OthersFallQuiet:
        advance(60ms);
        break;
    case Release::WriterStops:
        writer.stop();
        break;
    }
    EXPECT_EQ(observed.wait_for(30s), std::future_status::ready);
    writer.stop();
    EXPECT_EQ(ran(), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, PressingWait,
    ::testing::Values(WaitCase {"anotherPartyWrites",
                                Release::AnotherPartyWrites,
                                {u"till"_s, u"flood 1"_s, u"till again"_s, u"flood 2"_s}},
                      WaitCase {"othersFallQuiet", Release::OthersFallQuiet, {u"till"_s, u"flood 1"_s, u"flood 2"_s}},
                      WaitCase {"writerStops", Release::WriterStops, {u"till"_s, u"flood 1"_s, u"flood 2"_s}}),
    test::CaseName());

} // namespace
