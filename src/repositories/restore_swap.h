#pragma once

#include "korvel_core_sql/durable_files.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace korvel {

/**
 * Puts a checked database file in the place of the live one so that a kill or a power cut at any
 * moment leaves the shop's data whole under the live name, the previous or the restored database:
 *
 * 1. a marker file says that a swap is under way;
 * 2. the previous database is kept under the pre-restore name (a hard link, or a copy where the file
 *    system has none), with its write-ahead log or rollback journal;
 * 3. the live name's side files go, so that the old log is never played into the restored file;
 * 4. the restored file is renamed over the live name, which replaces it in one step;
 * 5. the file under the live name is checked;
 * 6. the pre-restore files go, then the marker.
 *
 * The folder is synced after each step that renames or removes. At start-up, before the database is
 * opened, recover() finishes or undoes a swap that was cut short, from what the folder holds.
 */
class RestoreSwap
{
public:
    /** After which step a swap is; the test seam stops a swap there. */
    enum class Step
    {
        MarkerWritten,
        PreviousKept,
        SideFilesRemoved,
        RestoredPlaced,
        RestoredChecked,
        Finished,
    };
    /** Checks a database file; throws a KorvelError when it is damaged. */
    using FileCheck = std::function<void(const QString& path)>;
    using StepHook = std::function<void(Step)>;

    /** @p operations are the file-system calls it makes (a test records them). */
    explicit RestoreSwap(QString livePath, FileOperations& operations = FileOperations::system());

    /** Where the previous database waits during a swap: the live path + ".korvel_pre_restore". */
    static QString previousPath(const QString& livePath);
    /** The marker of a swap under way: the live path + ".korvel_restore_swap". */
    static QString markerPath(const QString& livePath);

    /**
     * Swaps @p candidatePath in, with @p check as step 5; @p afterStep runs after each step (tests).
     * On a failure it brings the previous database back and throws RestoreSwapError. Refuses to start
     * while pre-restore files of another swap remain: they may be the only copy of a shop's data.
     */
    void run(const QString& candidatePath, const FileCheck& check, const StepHook& afterStep = {});

    /**
     * Settles a swap that was cut short: with no live file the previous one comes back; with the
     * marker, a live file that is still the previous one stays and a restored one that passes
     * @p check is kept (otherwise the previous one comes back). Pre-restore files are removed only once
     * the live name holds a database. Answers what it did, for the debug line; empty when nothing.
     * Throws KorvelError when a rename fails (the files then stay as they were found).
     */
    static QString recover(const QString& livePath, const FileCheck& check,
                           FileOperations& operations = FileOperations::system());

private:
    /** Brings the previous database back under the live name after a failed step. */
    bool rollBack(bool placed, bool kept, bool sideFilesRemoved);

    DurableFiles _files;
    QString _live;
    QString _previous;
    QString _marker;
};

} // namespace korvel
