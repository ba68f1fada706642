// The writer and the read threads take a pressing lane's work after everyone else's of its kind.
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/read_schedule.h"
#include "korvel_core_sql/work_lane.h"
#include "support/case_name.h"

#include <QStringList>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** Where the work is queued. */
enum class Queue
{
    Writer,
    InteractiveReads,
    BulkReads,
};

/** Work queued while its queue is held, in the order given, each with its lane's standing then. */
struct LaneCase
{
    const char* name;
    Queue queue;
};

class WorkLaneOrder : public ::testing::TestWithParam<LaneCase>
{
public:
    /** Queues @p name in @p lane; it records itself when it runs. */
    void add(const char* name, std::shared_ptr<const WorkLane> lane)
    {
        _queued.push_back({QString::fromLatin1(name), std::move(lane)});
    }

    /** Runs what was queued on the row's queue, held until everything is in; the order it ran in. */
    QStringList run(const std::function<void()>& meanwhile)
    {
        return GetParam().queue == Queue::Writer ? runOnWriter(meanwhile) : runOnReads(meanwhile);
    }

private:
    struct Queued
    {
        QString name;
        std::shared_ptr<const WorkLane> lane;
    };

    std::function<void()> recorder(const QString& name)
    {
        return [this, name] {
            std::lock_guard lock(_mutex);
            _ran.append(name);
        };
    }

    QStringList runOnWriter(const std::function<void()>& meanwhile)
    {
        DatabaseWorker writer;
        std::promise<void> release;
        writer.post([held = release.get_future().share()] { held.wait(); });
        for (const Queued& queued : _queued)
            writer.post(recorder(queued.name), queued.lane);
        meanwhile();
        release.set_value();
        writer.stop();
        return _ran;
    }

    QStringList runOnReads(const std::function<void()>& meanwhile)
    {
        const ReadKind kind = GetParam().queue == Queue::BulkReads ? ReadKind::Bulk : ReadKind::Interactive;
        ReadSchedule schedule(1);
        for (const Queued& queued : _queued) {
            ReadSchedule::Read read {kind, recorder(queued.name), {}, queued.lane};
            EXPECT_TRUE(schedule.post(read));
        }
        meanwhile();
        for (std::size_t i = 0; i < _queued.size(); ++i) {
            std::optional<ReadSchedule::Read> read = schedule.next();
            read->task();
            schedule.ended(kind);
        }
        return _ran;
    }

    std::vector<Queued> _queued;
    std::mutex _mutex;
    QStringList _ran;
};

std::shared_ptr<WorkLane> lane(bool pressing)
{
    auto made = std::make_shared<WorkLane>();
    made->setPressing(pressing);
    return made;
}

// A flooding device's work, queued first, runs after the screens' and another device's; among themselves
// each kind keeps its order.
TEST_P(WorkLaneOrder, APressingLanesWorkRunsAfterTheOthers)
{
    const std::shared_ptr<WorkLane> flood = lane(true);
    add("flood 1", flood);
    add("flood 2", flood);
    add("screens", nullptr);
    add("till", lane(false));
    add("flood 3", flood);
    EXPECT_EQ(run([] {}), (QStringList {u"screens"_s, u"till"_s, u"flood 1"_s, u"flood 2"_s, u"flood 3"_s}));
}

// The standing counts when the work is taken: a lane whose queue emptied meanwhile keeps its place.
TEST_P(WorkLaneOrder, ALaneThatStoppedPressingKeepsItsPlace)
{
    const std::shared_ptr<WorkLane> device = lane(true);
    add("device", device);
    add("till", lane(false));
    EXPECT_EQ(run([&] { device->setPressing(false); }), (QStringList {u"device"_s, u"till"_s}));
}

INSTANTIATE_TEST_SUITE_P(Queues, WorkLaneOrder,
                         ::testing::Values(LaneCase {"writer", Queue::Writer},
                                           LaneCase {"interactiveReads", Queue::InteractiveReads},
                                           LaneCase {"bulkReads", Queue::BulkReads}),
                         test::CaseName());

} // namespace
