#include "repositories/restore_swap.h"

#include "korvel_errors/korvel_error.h"
#include "repositories/backup_repository.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

/** The side files that carry committed data of a database (the shared-memory index is rebuilt). */
const QStringList dataSides = {QStringLiteral("-wal"), QStringLiteral("-journal")};
const QStringList allSides = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
/** Where a copy is written before it takes its name, so that a cut-short copy never has it. */
const QString partialSuffix = QStringLiteral(".part");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool exists(const QString& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0;
}

/** Removes @p path; a file that is not there is fine. */
void removeFile(const QString& path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        throw KorvelError(QStringLiteral("No se pudo borrar ") + path);
}

void renameFile(const QString& from, const QString& to)
{
    if (std::rename(native(from).constData(), native(to).constData()) != 0)
        throw KorvelError(QStringLiteral("No se pudo renombrar ") + from);
}

/** Makes the folder's entries (new names, renames, removals) durable. */
void syncFolder(const QString& path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void syncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw KorvelError(QStringLiteral("No se pudo guardar ") + path);
}

/** Gives @p from's contents a second name, @p to: a hard link, else a whole copy. */
void keepUnderSecondName(const QString& from, const QString& to)
{
    if (::link(native(from).constData(), native(to).constData()) == 0)
        return;
    const QString partial = to + partialSuffix;
    removeFile(partial);
    if (!QFile::copy(from, partial))
        throw KorvelError(QStringLiteral("No se pudo apartar la base de datos anterior."));
    syncFile(partial);
    renameFile(partial, to);
}

/** The same file, or two files with the same bytes. */
bool sameContents(const QString& first, const QString& second)
{
    struct stat a;
    struct stat b;
    if (::stat(native(first).constData(), &a) != 0 || ::stat(native(second).constData(), &b) != 0)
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
void bringPreviousBack(const QString& previous, const QString& live)
{
    for (const QString& side : allSides)
        removeFile(live + side);
    renameFile(previous, live);
    for (const QString& side : dataSides) {
        if (exists(previous + side))
            renameFile(previous + side, live + side);
    }
}

/** Removes the pre-restore database; its side files first, so that a log never outlives its database. */
void removePrevious(const QString& previous)
{
    for (const QString& side : dataSides)
        removeFile(previous + side);
    removeFile(previous);
}

void writeMarker(const QString& marker, const QString& candidate)
{
    const int fd = ::open(native(marker).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const QByteArray name = native(QFileInfo(candidate).fileName());
    const bool written
        = fd >= 0 && ::write(fd, name.constData(), size_t(name.size())) == ssize_t(name.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw KorvelError(QStringLiteral("No se pudo preparar la restauración."));
    syncFolder(marker);
}

} // namespace

RestoreSwap::RestoreSwap(QString livePath)
    : _live(std::move(livePath))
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
    if (exists(_marker) || exists(_previous)) {
        throw RestoreSwapError(QStringLiteral("Quedó una restauración sin terminar. Reinicia Korvel POS y vuelve a "
                                              "intentarlo"),
                               true);
    }
    bool kept = false;
    bool sideFilesRemoved = false;
    bool placed = false;
    try {
        writeMarker(_marker, candidatePath);
        reached(Step::MarkerWritten);
        if (exists(_live)) {
            keepUnderSecondName(_live, _previous);
            for (const QString& side : dataSides) {
                if (exists(_live + side))
                    keepUnderSecondName(_live + side, _previous + side);
            }
            kept = true;
            syncFolder(_live);
        }
        reached(Step::PreviousKept);
        for (const QString& side : allSides)
            removeFile(_live + side);
        sideFilesRemoved = true;
        syncFolder(_live);
        reached(Step::SideFilesRemoved);
        renameFile(candidatePath, _live);
        placed = true;
        syncFolder(_live);
        reached(Step::RestoredPlaced);
        check(_live);
        reached(Step::RestoredChecked);
    } catch (const KorvelError& error) {
        throw RestoreSwapError(error.message(), rollBack(placed, kept, sideFilesRemoved));
    }
    // The check opened the file read-only and may have left empty side files; the restored file has none.
    for (const QString& side : allSides)
        QFile::remove(_live + side);
    QFile::remove(_previous + partialSuffix);
    removePrevious(_previous);
    syncFolder(_live);
    QFile::remove(_marker);
    syncFolder(_live);
    reached(Step::Finished);
}

bool RestoreSwap::rollBack(bool placed, bool kept, bool sideFilesRemoved)
{
    try {
        if (placed && kept) {
            bringPreviousBack(_previous, _live);
        } else if (placed) {
            removeFile(_live); // there was no database before
        } else if (exists(_previous)) {
            // The live file is still the previous database: the second name and the logs go back.
            for (const QString& side : dataSides) {
                if (sideFilesRemoved && exists(_previous + side))
                    renameFile(_previous + side, _live + side);
            }
            if (exists(_live))
                removePrevious(_previous);
        }
        QFile::remove(_previous + partialSuffix);
        syncFolder(_live);
        removeFile(_marker);
        syncFolder(_live);
    } catch (const KorvelError&) {
        // The marker stays: the next start finishes the rollback from what the folder holds.
    }
    return exists(_live) && !exists(_previous);
}

QString RestoreSwap::recover(const QString& livePath, const FileCheck& check)
{
    const QString previous = previousPath(livePath);
    const QString marker = markerPath(livePath);
    const bool marked = exists(marker);
    QString done;
    QFile::remove(previous + partialSuffix);
    for (const QString& side : dataSides)
        QFile::remove(previous + side + partialSuffix);

    if (!exists(previous)) {
        for (const QString& side : dataSides)
            removeFile(previous + side); // a log whose database is gone
        if (marked)
            done = QStringLiteral("se limpió una restauración que no había empezado o ya había terminado");
    } else if (!exists(livePath)) {
        bringPreviousBack(previous, livePath);
        done = QStringLiteral("se recuperó la base de datos anterior a una restauración interrumpida");
    } else if (sameContents(livePath, previous)) {
        // Cut short before the restored file took the live name: the live file is the previous database.
        for (const QString& side : dataSides) {
            if (exists(previous + side) && !exists(livePath + side))
                renameFile(previous + side, livePath + side);
        }
        removePrevious(previous);
        done = QStringLiteral("se deshizo una restauración interrumpida");
    } else if (!marked) {
        // Not a swap of ours: it may be the only copy of older data. It stays, under a name of its own, so
        // that the next restore can go on.
        const QString aside = QFileInfo(livePath).absolutePath() + QStringLiteral("/korvel_pos_anterior_")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".sqlite");
        if (exists(aside))
            throw KorvelError(QStringLiteral("No se pudo apartar ") + previous);
        for (const QString& side : dataSides) {
            if (exists(previous + side))
                renameFile(previous + side, aside + side);
        }
        renameFile(previous, aside);
        done = QStringLiteral("se conservó una base de datos anterior como ") + aside;
    } else {
        bool whole = true;
        try {
            check(livePath);
        } catch (const KorvelError&) {
            whole = false;
        }
        if (whole) {
            removePrevious(previous);
            done = QStringLiteral("se terminó una restauración interrumpida");
        } else {
            bringPreviousBack(previous, livePath);
            done = QStringLiteral("se deshizo una restauración interrumpida cuyo archivo estaba dañado");
        }
    }
    syncFolder(livePath);
    QFile::remove(marker);
    syncFolder(livePath);
    return done;
}

} // namespace korvel
