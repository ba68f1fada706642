#pragma once

#include <QtGlobal>

namespace korvel::test {

/**
 * What this process holds and has used: resident and peak resident memory in bytes (from
 * /proc/self/status), processor time and open file descriptors.
 */
struct ProcessUsage
{
    static qint64 resident();
    static qint64 peak();
    /** Starts a new peak from the current resident size. */
    static void resetPeak();
    /** Processor time of all threads so far, in microseconds. */
    static qint64 cpuMicroseconds();
    static int openFiles();
};

} // namespace korvel::test
