/*
 * Builds whole-file writes, moves and copies from the small calls of FileOperations. create()
 * hands out an Output that owns the descriptor; write() fills it, finish() syncs and closes it,
 * and only then does a rename give the bytes their final name and syncFolder() make that name
 * last. Failed writes, file syncs and renames throw, while a folder that cannot be opened or
 * synced is passed over. No state is kept between calls beyond the reference to the operations.
 */
#include "korvel_core_sql/durable_files.h"

#include "korvel_errors/korvel_error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace korvel {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

constexpr qsizetype copyChunk = 1 << 20;

} // namespace

DurableFiles::Output::Output(FileOperations& operations, QString path, int fd)
    : _operations(operations)
    , _path(std::move(path))
    , _fd(fd)
{ }

// Takes the descriptor and leaves -1 in the source, so that only one of the two destructors closes
// it.
DurableFiles::Output::Output(Output&& other) noexcept
    : _operations(other._operations)
    , _path(std::move(other._path))
    , _fd(std::exchange(other._fd, -1))
{ }

DurableFiles::Output::~Output()
{
    if (_fd >= 0)
        _operations.close(_fd);
}

void DurableFiles::Output::write(QByteArrayView bytes)
{
    qsizetype done = 0;
    // The system may take fewer bytes than offered: of 10 bytes, a first call that takes 6 leaves
    // done at 6 and the next offers the last 4. A return of 0 counts as a failure, which keeps the
    // loop from spinning.
    while (done < bytes.size()) {
        const ssize_t wrote = _operations.write(_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (wrote <= 0)
            throw KorvelError(QStringLiteral("No se pudo escribir ") + _path);
        done += wrote;
    }
}

void DurableFiles::Output::finish()
{
    // The sync result is kept rather than thrown at once, so that the close runs either way;
    // swapping in -1 keeps the destructor from closing the same number again.
    const bool synced = _operations.fsync(_fd) == 0;
    const bool closed = _operations.close(std::exchange(_fd, -1)) == 0;
    if (!synced || !closed)
        throw KorvelError(QStringLiteral("No se pudo guardar ") + _path);
}

DurableFiles::DurableFiles(FileOperations& operations)
    : _operations(operations)
{ }

DurableFiles::Output DurableFiles::create(const QString& path, Creation creation)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (creation == Creation::Exclusive ? O_EXCL : O_TRUNC);
    const int fd = _operations.open(native(path), flags, 0600);
    if (fd < 0)
        throw KorvelError(QStringLiteral("No se pudo crear ") + path);
    // A file that was there keeps its mode through open(): made private here.
    ::fchmod(fd, 0600);
    return Output(_operations, path, fd);
}

void DurableFiles::writeFile(const QString& path, QByteArrayView bytes, Creation creation)
{
    // Stays outside the try: when Exclusive finds a file already there, create() throws, and the
    // catch below must not remove that file.
    Output output = create(path, creation);
    try {
        output.write(bytes);
        output.finish();
    } catch (...) {
        // Created here, so removing it takes nobody else's file.
        _operations.unlink(native(path));
        throw;
    }
    syncFolder(path);
}

void DurableFiles::moveIntoPlace(const QString& from, const QString& to)
{
    syncFile(from);
    rename(from, to);
    syncFolder(to);
}

void DurableFiles::keepUnderSecondName(const QString& from, const QString& to)
{
    // A failed link, whatever its cause, leads on to the copy.
    if (_operations.link(native(from), native(to)) == 0)
        return;
    const QString partial = partialPath(to);
    // A partial file left by an interrupted copy would make the Exclusive create() below fail.
    remove(partial);
    const int input = _operations.open(native(from), O_RDONLY | O_CLOEXEC, 0);
    if (input < 0)
        throw KorvelError(QStringLiteral("No se pudo leer ") + from);
    try {
        Output output = create(partial, Creation::Exclusive);
        QByteArray buffer(copyChunk, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = _operations.read(input, buffer.data(), size_t(buffer.size()));
            if (got < 0)
                throw KorvelError(QStringLiteral("No se pudo leer ") + from);
            if (got == 0)
                break;
            output.write(QByteArrayView(buffer.constData(), qsizetype(got)));
        }
        output.finish();
    } catch (...) {
        _operations.close(input);
        throw;
    }
    _operations.close(input);
    rename(partial, to);
    syncFolder(to);
}

void DurableFiles::syncFile(const QString& path)
{
    const int fd = _operations.open(native(path), O_RDONLY | O_CLOEXEC, 0);
    const bool synced = fd >= 0 && _operations.fsync(fd) == 0;
    if (fd >= 0)
        _operations.close(fd);
    if (!synced)
        throw KorvelError(QStringLiteral("No se pudo guardar ") + path);
}

void DurableFiles::syncFolder(const QString& path)
{
    // Some file systems cannot sync a folder; the rename itself has happened all the same.
    const int fd = _operations.open(native(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    _operations.fsync(fd);
    _operations.close(fd);
}

void DurableFiles::rename(const QString& from, const QString& to)
{
    if (_operations.rename(native(from), native(to)) != 0)
        throw KorvelError(QStringLiteral("No se pudo renombrar ") + from);
}

void DurableFiles::remove(const QString& path)
{
    if (_operations.unlink(native(path)) != 0 && errno != ENOENT)
        throw KorvelError(QStringLiteral("No se pudo borrar ") + path);
}

bool DurableFiles::exists(const QString& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0;
}

bool DurableFiles::isPlainFile(const QString& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString DurableFiles::partialPath(const QString& path)
{
    // The same folder as the final name, so the rename stays within one file system, as rename()
    // requires.
    return path + QStringLiteral(".part");
}

} // namespace korvel
