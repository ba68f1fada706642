#pragma once

// The second program on a database file (sqlite_other_process.cpp). A test target that links
// korvel_sqlite_other_process_runner gets its path as KORVEL_SQLITE_OTHER_PROCESS.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace korvel::test {

/** Runs the second program on @p database with @p sql (or only opens and closes it); its output lines. */
inline QStringList otherProcess(const QString& database, const QString& sql = {})
{
    QProcess process;
    QStringList arguments {database};
    if (!sql.isEmpty())
        arguments << sql;
    process.start(QStringLiteral(KORVEL_SQLITE_OTHER_PROCESS), arguments);
    // Generous: the machine may be busy; the program itself ends at once.
    const bool finished = process.waitForFinished(120000);
    EXPECT_TRUE(finished && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace korvel::test
