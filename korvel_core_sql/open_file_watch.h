#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace korvel {

/**
 * Notices, by asking the file system only (it opens nothing), when the database file that a connection
 * holds open is no longer the shop's file under its name: another file took the name, the file or its
 * folder went elsewhere, or another program wrote into it. In write-ahead-log mode the program writes the
 * file itself only when it copies the log into it; any other change to its size or modification time is
 * another program's.
 *
 * A copy of the log is a window in which the program writes the file itself (beginOwnWriting() to
 * endOwnWriting()), and no window for anyone else. Its rules, all here:
 * - the copy starts only on the file as it was accepted (stillAsAccepted());
 * - meanwhile a changed time is the program's own, but not another file under the name, nor a size that
 *   the copy cannot leave (between the file's size before it and the size the log's pages give it);
 * - while it writes, before each batch of pages (ownBatchMayBegin()), the file must still be as the last
 *   batch left it: after each batch the copy sets the file's modification time to a value of its own
 *   (ownBatchWritten()), which any write by another program replaces, whatever it writes;
 * - at its end the file is accepted only when it is the same file (device and inode), of such a size,
 *   still bearing the last batch's time, and its content is as the copy left it (the caller's check of the
 *   file's first page and the tie's row).
 * Anything else is the change it would be outside a copy. Any change found stays found, and is told once
 * to whoever asked (onFound()): a new file under the name is never taken as the program's own. Thread-safe.
 */
class OpenFileWatch
{
public:
    enum class Change
    {
        None,
        /** Another file has the name. */
        Replaced,
        /** No file has the name; the folder is still there (the file was moved, renamed or deleted). */
        FileMoved,
        /** The folder itself is no longer where it was (moved or renamed with the file in it). */
        FolderMoved,
        /** The same file, written by another program. */
        Overwritten,
    };

    explicit OpenFileWatch(QString path);

    /** Takes the file as it stands now as the program's own (a file just opened). */
    void acceptCurrent();
    /** Called once, on the thread that found it, when a change is first found. */
    void onFound(std::function<void()> found);
    /** The program writes the file from now on; the log's pages give it @p bytesAfter bytes. */
    void beginOwnWriting(qint64 bytesAfter);
    /** Whether the file is still as accepted, checked as the own writing starts; a change found stays found. */
    bool stillAsAccepted();
    /**
     * Ends the own writing: the file is accepted when it is the same file, of a size the writing explains,
     * and @p contentAsLeft() says its content is as the writing left it; otherwise the change stays found.
     */
    void endOwnWriting(const std::function<bool()>& contentAsLeft);
    /**
     * The own writing is about to write a batch of pages: whether the file is still as the last batch left
     * it (no other file under the name, a size the writing explains, the last batch's time). Outside a
     * window of own writing (the log copied as the connection closes), whether no change was found.
     */
    bool ownBatchMayBegin();
    /** The own writing wrote a batch (and synced or cut the file): the file takes a time of its own. */
    void ownBatchWritten();
    /**
     * What changed since the file was last accepted; @p sqliteSeesAnotherFile is SQLite's own answer to
     * whether the file open is still the one the name leads to.
     */
    Change change(bool sqliteSeesAnotherFile) const;

private:
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static bool stampOf(const QString& path, Stamp& stamp);
    /** Keeps @p change as found (the first one stays) and tells it once; the mutex held. */
    void keepFound(Change change) const;
    /** What @p now is against the accepted stamp and the own writing's sizes; the mutex held. */
    Change judge(const Stamp& now) const;
    Change missing() const;

    QString _path;
    mutable std::mutex _mutex;
    Stamp _accepted;
    bool _known = false;
    bool _ownWriting = false;
    /** The sizes the own writing may leave the file at. */
    off_t _smallest = 0;
    off_t _largest = 0;
    /** The first change found: it is not forgotten. */
    mutable std::optional<Change> _found;
    std::function<void()> _onFound;
    /** The modification time the own writing gave the file after its last batch, when it gave one. */
    std::optional<qint64> _batchTime;
    /** A batch of own writing began and its time was not given yet. */
    bool _batchOpen = false;
};

} // namespace korvel
