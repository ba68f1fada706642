#pragma once

#include "korvel_core_sql/file_operations.h"

#include <QByteArrayView>
#include <QString>

namespace korvel {

/**
 * File-system changes that hold after a power cut once they return: a file's bytes are synced before
 * it takes its final name, and the folder is synced after a rename, so the final name never leads to an
 * empty or missing file. New files are readable by their owner only (0600): they hold whole databases.
 * Failures throw KorvelError with a Spanish message naming the file.
 *
 * The one helper for files that must survive a power cut: the backups and restores, the LAN key file,
 * the restore credential and the supplier catalogues waiting for review all write through it.
 */
class DurableFiles
{
public:
    explicit DurableFiles(FileOperations& operations = FileOperations::system());

    enum class Creation
    {
        Replace, ///< an existing file is emptied
        Exclusive, ///< an existing file is a failure
    };

    /** A file being written; closed on every path out, its bytes synced only by finish(). */
    class Output
    {
    public:
        Output(Output&& other) noexcept;
        Output& operator=(Output&&) = delete;
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        ~Output();

        void write(QByteArrayView bytes);
        /** Syncs the bytes written to the disk and closes the file. */
        void finish();

    private:
        friend class DurableFiles;
        Output(FileOperations& operations, QString path, int fd);

        FileOperations& _operations;
        QString _path;
        int _fd;
    };

    /** Creates @p path for writing, mode 0600 whatever the file had. */
    Output create(const QString& path, Creation creation = Creation::Replace);

    /**
     * Writes @p bytes as the whole file @p path (replacing it, or, with Creation::Exclusive, refusing a
     * file already there) and syncs the file and its folder. A write that fails leaves no file under the
     * name.
     */
    void writeFile(const QString& path, QByteArrayView bytes, Creation creation = Creation::Replace);
    /**
     * Syncs the finished file @p from, renames it to @p to (replacing a file there) and syncs the folder:
     * afterwards @p to holds the whole file, whatever happens to the machine.
     */
    void moveIntoPlace(const QString& from, const QString& to);
    /**
     * Gives @p from's bytes the second name @p to: a hard link, or where the file system has none a copy
     * written as "<to>.part" and moved into place. A copy cut short leaves only the ".part" file.
     */
    void keepUnderSecondName(const QString& from, const QString& to);

    void syncFile(const QString& path);
    /** Syncs the folder that holds @p path, so its new names, renames and removals hold. */
    void syncFolder(const QString& path);
    void rename(const QString& from, const QString& to);
    /** Removes @p path; a file that is not there is fine. */
    void remove(const QString& path);

    /** True when @p path names anything, a dangling link included. */
    static bool exists(const QString& path);
    /** True for a regular file itself, not a link to one. */
    static bool isPlainFile(const QString& path);
    /** What keepUnderSecondName() writes before the copy takes its name. */
    static QString partialPath(const QString& path);

private:
    FileOperations& _operations;
};

} // namespace korvel
