#pragma once

// The main of every benchmark program: the time zone is read once, as the application does, so that
// neither side of a comparison re-reads /etc/localtime on each date conversion.
//
// With KORVEL_BENCH_SMOKE set (CTest's smoke pass), every program runs each case once on small files, to
// show that it still runs: the sizes come from smokeSized(), and the program fails when a case reports an
// error (SkipWithError) or when no case ran at all.
#include "korvel_clock/local_time_zone.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace korvel::bench {

/** Whether this run is the smoke pass (KORVEL_BENCH_SMOKE set and not "0"). */
inline bool smokeRun()
{
    static const bool smoke = [] {
        const char* value = std::getenv("KORVEL_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::string_view(value) != "0";
    }();
    return smoke;
}

/** @p full, or @p small in the smoke pass. */
template <typename T> T smokeSized(T full, T small)
{
    return smokeRun() ? small : full;
}

/** The console's report, counting the cases that ran and those that failed. */
class CountingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            ++ran;
            if (run.error_occurred) {
                ++failed;
                std::fprintf(stderr, "FAILED: %s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    int ran = 0;
    int failed = 0;
};

/**
 * Pins the time zone and runs the benchmarks that the command line selects. A program that needs a Qt
 * application object makes it in its own main, after pinLocalTimeZone(), and then calls this. In the smoke
 * pass it returns 1 when a case failed or none ran.
 */
inline int runBenchmarks(int& argc, char** argv)
{
    pinLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    if (!smokeRun()) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    CountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.ran == 0)
        std::fprintf(stderr, "FAILED: no case ran\n");
    return reporter.failed > 0 || reporter.ran == 0 ? 1 : 0;
}

} // namespace korvel::bench

/** A benchmark program's main without a Qt application object. */
#define KORVEL_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return korvel::bench::runBenchmarks(argc, argv);                                                               \
    }
