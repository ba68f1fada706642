/*
 * Splits an index range into pieces for the global thread pool and blocks until they are done.
 */
#include "core/utils/parallel_ranges.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <utility>
#include <vector>

namespace korvel {

namespace {

// Below this many items the hand-over to other threads costs more than it saves.
constexpr std::size_t MinimumPerRange = 2'000;

} // namespace

void forEachRangeInParallel(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work)
{
    const std::size_t threads = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    // With 8 threads, 10,000 items give min(32, 5) = 5 ranges; below 4,000 there is one, run
    // inline, even for zero items.
    const std::size_t rangeCount = std::min(threads * 4, std::max<std::size_t>(1, count / MinimumPerRange));
    if (rangeCount <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ranges.reserve(rangeCount);
    // Each end equals the next begin, so rounding leaves no gap.
    for (std::size_t r = 0; r < rangeCount; ++r)
        ranges.emplace_back(count * r / rangeCount, count * (r + 1) / rangeCount);
    QtConcurrent::blockingMap(ranges, [&work](const std::pair<std::size_t, std::size_t>& range) {
        work(range.first, range.second);
    });
}

} // namespace korvel
