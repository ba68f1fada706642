#pragma once

#include "korvel_core_sql/own_writes_vfs.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

namespace korvel {

class OpenFileWatch;

/**
 * Copies the write-ahead log into the file on a thread of its own, so the writer goes on committing while
 * the pages are written. After a long read the log may hold hundreds of megabytes that no checkpoint could
 * pass; copied on the writer, every sale would wait a second or more for it.
 *
 * The writer starts a round just after committing a seal (LogTie): begin() pins a snapshot at that commit
 * on a read-only connection of the copier's, so the copy stops exactly at the seal, as a checkpoint on the
 * writer does. The pin also keeps SQLite from starting the log afresh: a whole copy must be followed by
 * the log's next generation as the first write of the new log, and only the writer, which knows whether it
 * committed meanwhile, may decide that. The copy is the program's own writing of the file
 * (OpenFileWatch::beginOwnWriting()), begun only on the file as it was accepted and accepted at its end
only as the writer expects it; while it writes, each batch of pages begins only on the file as the last
 * one left it (OwnWritesVfs). When it ends, @p roundEnded is called on the copier's thread; the
 * writer takes the outcome with takeEnded(), which lets the pin go. @p beforeCopy, when given, runs on the
 * copier's thread as each copy begins, the file already counted as the program's own writing (a test
 * holds a copy there). @p betweenBatches, when given, runs on the copier's thread before each batch of
 * pages but a round's first (a test holds a copy between two batches there).
 *
 * Threads: begin(), takeEnded() and settle() on the writer's thread, which owns the pin; the copying
 * connection is used on the copier's thread only, after it was opened on the writer's.
 */
class LogCopier
{
public:
    /** How long a copy held back by a read waits for reads begun before its seal to end. */
    static constexpr std::chrono::milliseconds WaitForOlderReads {100};

    /** How a round ended. */
    struct Round
    {
        /** The log's page count at the seal: the copy went no further. */
        int sealPages = 0;
        /** Pages of the log in the file once the copy ended. */
        int copiedPages = 0;
        /** Everything up to the seal is in the file. */
        bool wholeToSeal() const { return copiedPages >= sealPages; }
    };

    /**
     * Opens the copying connection and the pin on @p path, which the writer holds open and @p watch
     * watches; nothing when either cannot be opened or the file under the name is no longer the writer's
     * (the writer then checkpoints itself).
     */
    static std::unique_ptr<LogCopier> open(const QString& path, OpenFileWatch& watch, std::function<void()> roundEnded,
                                           std::function<void()> beforeCopy = {},
                                           std::function<void()> betweenBatches = {});
    /** Waits for a round under way and closes both connections. */
    ~LogCopier();
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    /** Whether a round was begun and not taken yet. */
    bool busy() const { return _pinned; }
    /** How far a copy got. */
    enum class Reach
    {
        /** Up to a read's snapshot, short of the seal. */
        Part,
        /** Up to the seal, with commits after it in the log. */
        Seal,
        /** The whole log, the seal its last commit: the file is the state at the seal. */
        WholeLog,
    };

    /**
     * What a round must leave: the log's pages give the file @p bytesAfter bytes, and @p contentAsLeft,
     * told how far the copy got, says whether the file's content is as the copy left it
     * (OpenFileWatch::endOwnWriting()). Called on the copier's thread.
     */
    struct Expected
    {
        qint64 bytesAfter = 0;
        std::function<bool(Reach)> contentAsLeft;
    };

    /**
     * Pins the snapshot the writer's last commit left (the seal's, at @p sealPages) and copies up to it;
     * the file is accepted afterwards only as @p expected says.
     */
    bool begin(int sealPages, Expected expected);
    /** The round that ended, once; the pin is let go. Nothing while it runs or when none was begun. */
    std::optional<Round> takeEnded();
    /** Waits for the round under way to end and takes it: for what must checkpoint on the writer now. */
    std::optional<Round> settle();

private:
    LogCopier(sqlite3* copying, sqlite3* pin, OpenFileWatch& watch, std::function<void()> roundEnded,
              std::function<void()> beforeCopy, std::function<void()> betweenBatches);
    /** Before each batch of pages the copy writes (OwnWritesVfs), on the copier's thread. */
    bool batchMayBegin();
    void serve();
    void copy(int sealPages, const Expected& expected);
    bool stopping();
    void unpin();

    sqlite3* _copying;
    sqlite3* _pin;
    OpenFileWatch& _watch;
    std::function<void()> _roundEnded;
    std::function<void()> _beforeCopy;
    std::function<void()> _betweenBatches;
    /** Batches of pages begun in the round under way; the copier's thread's own. */
    int _batches = 0;
    OwnWritesVfs::Guard _ownWrites;
    bool _pinned = false;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<int> _asked;
    Expected _expected;
    std::optional<Round> _ended;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace korvel
