#pragma once

// What the tests of a crash's log and of a file changed under the program do to a notes file: copy it as
// SQLite sees it, end a run as a crash ends it, count its notes.

#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/notes_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace korvel::test {

/** A copy of what @p connection reads (file and log), page for page, into @p copy, through SQLite. */
inline void copyAsSqliteReadsIt(SqlConnection& connection, const QString& copy)
{
    sqlite3* target = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &target), SQLITE_OK);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", connection.handle(), "main");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
    EXPECT_EQ(sqlite3_close(target), SQLITE_OK);
}

/** Ends the run of @p database as a kill or a power cut does: its log stays beside the file as it is. */
inline void crash(NotesDatabase& database)
{
    database.connection().keepLogOnClose(true);
    database.close();
}

inline void addNote(SqlConnection& connection, const QString& id)
{
    connection.transaction([&] {
        connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES (?, hex(randomblob(200)))"), {id});
    });
}

/** Adds @p count notes of about a page each, "<prefix>0" on, in one transaction: a copy of them takes several batches. */
inline void addPageNotes(SqlConnection& connection, const QString& prefix, int count)
{
    connection.transaction([&] {
        for (int i = 0; i < count; ++i)
            connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES (?, hex(randomblob(2000)))"),
                               {SqlValue(prefix + QString::number(i))});
    });
}

/** The message of the DatabaseFileError that adding note @p id throws; empty when the note is stored. */
inline QString refusalOf(SqlConnection& connection, const QString& id)
{
    try {
        addNote(connection, id);
    } catch (const DatabaseFileError& error) {
        return error.message();
    }
    return {};
}

/**
 * Has @p connection copy its log on a thread of its own (SqlConnection::copyLogOffThread()); the test
 * finishes each copy itself with finishLogCopies(), as the writer's worker would when woken.
 */
inline void copyLogOffThread(SqlConnection& connection, std::function<void()> beforeCopy = {},
                             std::function<void()> betweenBatches = {})
{
    connection.copyLogOffThread([] {}, std::move(beforeCopy), std::move(betweenBatches));
}

/** Finishes the copies of the log under way (and those they lead to) on @p connection's thread. */
inline void finishLogCopies(SqlConnection& connection)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (connection.copyingLog()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUpAt) << "a copy of the log never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        connection.logCopyEnded();
    }
}

/** How many notes @p connection reads. */
inline qint64 notesIn(SqlConnection& connection)
{
    return connection.scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger();
}

/** PRAGMA integrity_check's verdict: "ok" for a sound file. */
inline QString integrityOf(SqlConnection& connection)
{
    return connection.scalar(QStringLiteral("PRAGMA integrity_check"))->toText();
}

} // namespace korvel::test

namespace korvel::test {

/** Copies the file at @p from to @p to as another program does (cp): this process opens neither. */
inline void copyAsAnotherProgram(const QString& from, const QString& to)
{
    const QByteArray command = "cp '" + QFile::encodeName(from) + "' '" + QFile::encodeName(to) + "'";
    ASSERT_EQ(std::system(command.constData()), 0) << command.constData();
}

/**
 * The files a kill leaves beside the database at @p path (the file, its log, whatever else bears its name
 * but the log's index, which a start rebuilds), copied as they are now into the folder @p crashed; answers
 * the database's path there, to start from.
 */
inline QString diskAtACrash(const QString& path, const QString& crashed)
{
    EXPECT_TRUE(QDir().mkpath(crashed));
    const QFileInfo database(path);
    for (const QString& name : database.dir().entryList({database.fileName() + u'*'}, QDir::Files)) {
        if (!name.endsWith(QStringLiteral("-shm")))
            copyAsAnotherProgram(database.dir().filePath(name), crashed + u'/' + name);
    }
    return crashed + u'/' + database.fileName();
}

/** Holds the log copier's thread as each copy begins, until let go (SqlConnection::copyLogOffThread()). */
class CopyHold
{
public:
    /** Holds the copies from the @p fromCopy-th on. */
    std::function<void()> hold(int fromCopy = 1)
    {
        return [this, fromCopy] {
            std::unique_lock lock(_mutex);
            if (++_copies < fromCopy)
                return;
            ++_begun;
            _changed.notify_all();
            // Bounded, so a writer that waits for the copy fails the test instead of hanging it.
            _changed.wait_for(lock, std::chrono::seconds(60), [this] { return _letGo; });
        };
    }

    bool waitForCopy()
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [this] { return _begun > 0; });
    }

    void letGo()
    {
        const std::lock_guard lock(_mutex);
        _letGo = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _copies = 0;
    int _begun = 0;
    bool _letGo = false;
};

} // namespace korvel::test
