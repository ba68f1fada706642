/*
 * Reads this process's memory figures from the kernel's /proc files and lets a test restart the
 * peak, so that a later peak covers only what follows the reset.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace korvel::test {

namespace {

qint64 statusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole field name match; "VmRSS: 2048 kB" becomes 2097152 bytes.
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

qint64 ProcessMemory::resident()
{
    return statusField("VmRSS");
}

qint64 ProcessMemory::peak()
{
    return statusField("VmHWM");
}

void ProcessMemory::resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace korvel::test
