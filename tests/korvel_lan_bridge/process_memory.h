#pragma once

#include <QtGlobal>

namespace korvel::test {

/** The resident and the peak resident memory of this process, in bytes, from /proc/self/status. */
struct ProcessMemory
{
    static qint64 resident();
    static qint64 peak();
    /** Starts a new peak from the current resident size. */
    static void resetPeak();
};

} // namespace korvel::test
