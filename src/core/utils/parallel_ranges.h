#pragma once

#include <cstddef>
#include <functional>

namespace korvel {

/**
 * Calls @p work(begin, end) over consecutive ranges that together cover [0, count), on the global
 * thread pool, and returns when every range is done. Small counts run at once on the calling thread.
 * @p work must not throw: a range that meets a fault records it for the caller to report.
 */
void forEachRangeInParallel(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

} // namespace korvel
