/*
 * Measures what the running process holds and has used, so that a test can compare readings taken
 * before and after some work. The memory figures are parsed from /proc text and are 0 when the
 * file or the field cannot be read.
 */
#include "process_usage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <ctime>

namespace korvel::test {

namespace {

qint64 statusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

qint64 ProcessUsage::resident()
{
    return statusField("VmRSS");
}

qint64 ProcessUsage::peak()
{
    return statusField("VmHWM");
}

void ProcessUsage::resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 ProcessUsage::cpuMicroseconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    // Whole microseconds, rounded down: 2 s and 345678901 ns give 2345678.
    return static_cast<qint64>(used.tv_sec) * 1'000'000 + used.tv_nsec / 1000;
}

int ProcessUsage::openFiles()
{
    // QDir::System lets sockets, pipes and devices into the listing.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace korvel::test
