#pragma once

#include <QString>
#include <mutex>
#include <sys/types.h>

namespace korvel {

/**
 * Notices, by asking the file system only (it opens nothing), when the database file that a connection
 * holds open is no longer the shop's file under its name: another file took the name, the file or its
 * folder went elsewhere, or another program wrote into it. In write-ahead-log mode the program writes the
 * file itself only when it checkpoints; each of its checkpoints is taken as the file's new state
 * (acceptCurrent()), so any other change to its size or modification time is another program's. A
 * checkpoint on another thread (LogCopier) writes the file while the writer goes on committing: between
 * beginOwnWriting() and endOwnWriting() a changed size or time is the program's own. Thread-safe.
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

    /** Takes the file as it stands now as the program's own writing. */
    void acceptCurrent();
    /** The program writes the file from now on until endOwnWriting(), which takes the result as its own. */
    void beginOwnWriting();
    void endOwnWriting();
    /**
     * What changed since acceptCurrent(); @p sqliteSeesAnotherFile is SQLite's own answer to whether the
     * file open is still the one the name leads to.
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

    QString _path;
    mutable std::mutex _mutex;
    Stamp _accepted;
    bool _known = false;
    bool _ownWriting = false;
};

} // namespace korvel
