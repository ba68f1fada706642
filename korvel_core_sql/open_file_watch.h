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
 * - at its end the file is accepted only when it is the same file (device and inode), of such a size, and
 *   its content is as the copy left it (the caller's check of the file's first page and the tie's row).
 * Anything else is the change it would be outside a copy, and stays found: a new file under the name is
 * never taken as the program's own. Thread-safe.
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
     * What changed since the file was last accepted; @p sqliteSeesAnotherFile is SQLite's own answer to
     * whether the file open is still the one the name leads to.
     */
    Change change(bool sqliteSeesAnotherFile) const;
    /** Whether the file under the name is shorter than when it was last accepted (a read could go past its end). */
    bool shrank() const;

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
    /** A change found inside a window of own writing: it is not forgotten. */
    mutable std::optional<Change> _found;
};

} // namespace korvel
