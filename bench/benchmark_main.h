#pragma once

// The main of every benchmark program: the time zone is read once, as the application does, so that
// neither side of a comparison re-reads /etc/localtime on each date conversion.
#include "korvel_clock/local_time_zone.h"

#include <benchmark/benchmark.h>

namespace korvel::bench {

/**
 * Pins the time zone and runs the benchmarks that the command line selects. A program that needs a Qt
 * application object makes it in its own main, after pinLocalTimeZone(), and then calls this.
 */
inline int runBenchmarks(int& argc, char** argv)
{
    pinLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace korvel::bench

/** A benchmark program's main without a Qt application object. */
#define KORVEL_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return korvel::bench::runBenchmarks(argc, argv);                                                               \
    }
