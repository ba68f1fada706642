#include "repositories/restore_swap.h"

#include "korvel_core_sql/durable_files.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/backup_repository.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace korvel {

namespace {

/** The side files that carry committed data of a database (the shared-memory index is rebuilt). */
const QStringList dataSides = {QStringLiteral("-wal"), QStringLiteral("-journal")};
const QStringList allSides = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
/** The same file, or two files with the same bytes. */
bool sameContents(const QString& first, const QString& second)
{
    struct stat a;
    struct stat b;
    if (::stat(QFile::encodeName(first).constData(), &a) != 0 || ::stat(QFile::encodeName(second).constData(), &b) != 0)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    if (a.st_size != b.st_size)
        return false;
    QFile left(first);
    QFile right(second);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!left.atEnd()) {
        if (left.read(chunk) != right.read(chunk))
            return false;
    }
    return right.atEnd();
}

/** Puts the pre-restore database and its data side files back under the live name. */
void bringPreviousBack(DurableFiles& files, const QString& previous, const QString& live)
{
    for (const QString& side : allSides)
        files.remove(live + side);
    files.rename(previous, live);
    for (const QString& side : dataSides) {
        if (DurableFiles::exists(previous + side))
            files.rename(previous + side, live + side);
    }
}

/** Removes the pre-restore database; its side files first, so that a log never outlives its database. */
void removePrevious(DurableFiles& files, const QString& previous)
{
    for (const QString& side : dataSides)
        files.remove(previous + side);
    files.remove(previous);
}

/** Removes what a copy under a second name that was cut short left: never the only copy of anything. */
void removePartialCopies(const QString& previous)
{
    QFile::remove(DurableFiles::partialPath(previous));
    for (const QString& side : dataSides)
        QFile::remove(DurableFiles::partialPath(previous + side));
}

/** Keeps @p from under the second name @p to; a failure says which step could not be done. */
void keepPrevious(DurableFiles& files, const QString& from, const QString& to)
{
    try {
        files.keepUnderSecondName(from, to);
    } catch (const KorvelError&) {
        throw KorvelError(QStringLiteral("No se pudo apartar la base de datos anterior."));
    }
}

void writeMarker(DurableFiles& files, const QString& marker, const QString& candidate)
{
    try {
        files.writeFile(marker, QFile::encodeName(QFileInfo(candidate).fileName()));
    } catch (const KorvelError&) {
        throw KorvelError(QStringLiteral("No se pudo preparar la restauración."));
    }
}

} // namespace

RestoreSwap::RestoreSwap(QString livePath, FileOperations& operations)
    : _files(operations)
    , _live(std::move(livePath))
    , _previous(previousPath(_live))
    , _marker(markerPath(_live))
{ }

QString RestoreSwap::previousPath(const QString& livePath)
{
    return livePath + QStringLiteral(".korvel_pre_restore");
}

QString RestoreSwap::markerPath(const QString& livePath)
{
    return livePath + QStringLiteral(".korvel_restore_swap");
}

void RestoreSwap::run(const QString& candidatePath, const FileCheck& check, const StepHook& afterStep)
{
    const auto reached = [&afterStep](Step step) {
        if (afterStep)
            afterStep(step);
    };
    if (DurableFiles::exists(_marker) || DurableFiles::exists(_previous)) {
        throw RestoreSwapError(QStringLiteral("Quedó una restauración sin terminar. Reinicia Korvel POS y vuelve a "
                                              "intentarlo"),
                               true);
    }
    bool kept = false;
    bool sideFilesRemoved = false;
    bool placed = false;
    try {
        writeMarker(_files, _marker, candidatePath);
        reached(Step::MarkerWritten);
        if (DurableFiles::exists(_live)) {
            keepPrevious(_files, _live, _previous);
            for (const QString& side : dataSides) {
                if (DurableFiles::exists(_live + side))
                    keepPrevious(_files, _live + side, _previous + side);
            }
            kept = true;
            _files.syncFolder(_live);
        }
        reached(Step::PreviousKept);
        for (const QString& side : allSides)
            _files.remove(_live + side);
        sideFilesRemoved = true;
        _files.syncFolder(_live);
        reached(Step::SideFilesRemoved);
        _files.rename(candidatePath, _live);
        placed = true;
        _files.syncFolder(_live);
        reached(Step::RestoredPlaced);
        check(_live);
        reached(Step::RestoredChecked);
    } catch (const KorvelError& error) {
        throw RestoreSwapError(error.message(), rollBack(placed, kept, sideFilesRemoved));
    }
    // The check opened the file read-only and may have left empty side files; the restored file has none.
    for (const QString& side : allSides)
        QFile::remove(_live + side);
    removePartialCopies(_previous);
    removePrevious(_files, _previous);
    _files.syncFolder(_live);
    QFile::remove(_marker);
    _files.syncFolder(_live);
    reached(Step::Finished);
}

bool RestoreSwap::rollBack(bool placed, bool kept, bool sideFilesRemoved)
{
    try {
        if (placed && kept) {
            bringPreviousBack(_files, _previous, _live);
        } else if (placed) {
            _files.remove(_live); // there was no database before
        } else if (DurableFiles::exists(_previous)) {
            // The live file is still the previous database: the second name and the logs go back.
            for (const QString& side : dataSides) {
                if (sideFilesRemoved && DurableFiles::exists(_previous + side))
                    _files.rename(_previous + side, _live + side);
            }
            if (DurableFiles::exists(_live))
                removePrevious(_files, _previous);
        }
        removePartialCopies(_previous);
        _files.syncFolder(_live);
        _files.remove(_marker);
        _files.syncFolder(_live);
    } catch (const KorvelError&) {
        // The marker stays: the next start finishes the rollback from what the folder holds.
    }
    return DurableFiles::exists(_live) && !DurableFiles::exists(_previous);
}

QString RestoreSwap::recover(const QString& livePath, const FileCheck& check, FileOperations& operations)
{
    DurableFiles files(operations);
    const QString previous = previousPath(livePath);
    const QString marker = markerPath(livePath);
    const bool marked = DurableFiles::exists(marker);
    QString done;
    removePartialCopies(previous);

    if (!DurableFiles::exists(previous)) {
        for (const QString& side : dataSides)
            files.remove(previous + side); // a log whose database is gone
        if (marked)
            done = QStringLiteral("se limpió una restauración que no había empezado o ya había terminado");
    } else if (!DurableFiles::exists(livePath)) {
        bringPreviousBack(files, previous, livePath);
        done = QStringLiteral("se recuperó la base de datos anterior a una restauración interrumpida");
    } else if (sameContents(livePath, previous)) {
        // Cut short before the restored file took the live name: the live file is the previous database.
        for (const QString& side : dataSides) {
            if (DurableFiles::exists(previous + side) && !DurableFiles::exists(livePath + side))
                files.rename(previous + side, livePath + side);
        }
        removePrevious(files, previous);
        done = QStringLiteral("se deshizo una restauración interrumpida");
    } else if (!marked) {
        // Not a swap of ours: it may be the only copy of older data. It stays, under a name of its own, so
        // that the next restore can go on.
        const QString aside = QFileInfo(livePath).absolutePath() + QStringLiteral("/korvel_pos_anterior_")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".sqlite");
        if (DurableFiles::exists(aside))
            throw KorvelError(QStringLiteral("No se pudo apartar ") + previous);
        for (const QString& side : dataSides) {
            if (DurableFiles::exists(previous + side))
                files.rename(previous + side, aside + side);
        }
        files.rename(previous, aside);
        done = QStringLiteral("se conservó una base de datos anterior como ") + aside;
    } else {
        bool whole = true;
        try {
            check(livePath);
        } catch (const KorvelError&) {
            whole = false;
        }
        if (whole) {
            removePrevious(files, previous);
            done = QStringLiteral("se terminó una restauración interrumpida");
        } else {
            bringPreviousBack(files, previous, livePath);
            done = QStringLiteral("se deshizo una restauración interrumpida cuyo archivo estaba dañado");
        }
    }
    files.syncFolder(livePath);
    QFile::remove(marker);
    files.syncFolder(livePath);
    return done;
}

} // namespace korvel
