#pragma once

#include <QFileInfo>
#include <QtGlobal>

namespace korvel {

/**
 * Reads the computer's time zone once for the whole process. Without TZ set, the C library looks at
 * /etc/localtime again on every local time conversion (a file system call each), and every date read
 * from the database is converted: lists of a few hundred rows spent most of their time there. A time
 * zone change then takes effect at the next start. Does nothing when TZ is already set or the file is
 * missing (the library then uses UTC either way). Call before any thread starts.
 */
inline void pinLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace korvel
