#pragma once

#include "database/korvel_database.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {

/**
 * The program's database where a test sets what it cannot set for real: whether the file may be written
 * (root writes any file, so there it is opened read-only, as SQLite opens a file its user may not write)
 * and how much room the disk has (the upgrade stops at the file's size, as on a full disk, and the free
 * space is the test's figure).
 */
class ConstrainedDatabase : public KorvelDatabase
{
public:
    explicit ConstrainedDatabase(const QString& path)
        : KorvelDatabase([path] { return path; })
        , _path(path)
    { }

    /** Takes the write permission away from this user, or gives it back. */
    void setWritable(bool writable)
    {
        if (geteuid() == 0)
            _openedReadOnly = !writable;
        else
            ASSERT_EQ(chmod(_path.toLocal8Bit().constData(), writable ? 0644 : 0444), 0);
    }

    /** Makes the upgrade meet a full disk, which has @p bytes free after the attempt. */
    void fillDisk(qint64 bytes)
    {
        _diskFull = true;
        _freeBytes = bytes;
    }
    /** Makes room: the upgrade fits, and @p bytes are free. */
    void makeRoom(qint64 bytes)
    {
        _diskFull = false;
        _freeBytes = bytes;
    }

    /** How many times the upgrade began. */
    int upgrades() const { return _upgrades; }

protected:
    int openFlags() const override
    {
        return _openedReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE
                               : KorvelDatabase::openFlags();
    }
    qint64 freeBytes(const QString& folder) const override
    {
        return _freeBytes >= 0 ? qint64(_freeBytes) : KorvelDatabase::freeBytes(folder);
    }
    void onUpgrade(SqlConnection& connection, int from, int to) override
    {
        ++_upgrades;
        if (_diskFull)
            connection.executeScript(QStringLiteral("PRAGMA max_page_count = 1")); // no page beyond the ones it has
        KorvelDatabase::onUpgrade(connection, from, to);
    }

private:
    QString _path;
    std::atomic<bool> _openedReadOnly = false;
    std::atomic<bool> _diskFull = false;
    std::atomic<qint64> _freeBytes = -1;
    std::atomic<int> _upgrades = 0;
};

} // namespace korvel::test
