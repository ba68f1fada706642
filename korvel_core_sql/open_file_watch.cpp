#include "korvel_core_sql/open_file_watch.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace korvel {

OpenFileWatch::OpenFileWatch(QString path)
    : _path(std::move(path))
{ }

bool OpenFileWatch::stampOf(const QString& path, Stamp& stamp)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    stamp = {status.st_dev, status.st_ino, status.st_size,
             qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    return true;
}

void OpenFileWatch::acceptCurrent()
{
    const std::lock_guard lock(_mutex);
    _known = stampOf(_path, _accepted);
}

void OpenFileWatch::onFound(std::function<void()> found)
{
    const std::lock_guard lock(_mutex);
    _onFound = std::move(found);
}

void OpenFileWatch::keepFound(Change change) const
{
    if (_found || change == Change::None)
        return;
    _found = change;
    if (_onFound)
        _onFound();
}

void OpenFileWatch::beginOwnWriting(qint64 bytesAfter)
{
    const std::lock_guard lock(_mutex);
    _ownWriting = true;
    // Until its first batch the file bears the time it was accepted with.
    _batchTime = _accepted.modifiedNs;
    _batchOpen = false;
    // The copy writes pages up to the log's last one and, when it copied the whole log, cuts the file to it.
    _smallest = std::min<off_t>(_accepted.size, off_t(bytesAfter));
    _largest = std::max<off_t>(_accepted.size, off_t(bytesAfter));
}

bool OpenFileWatch::stillAsAccepted()
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    if (_found)
        return false;
    if (!stampOf(_path, now)) {
        keepFound(missing());
        return false;
    }
    if (_known && now != _accepted) {
        keepFound(now.device == _accepted.device && now.inode == _accepted.inode ? Change::Overwritten
                                                                                   : Change::Replaced);
        return false;
    }
    return true;
}

bool OpenFileWatch::ownBatchMayBegin()
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    if (_found)
        return false;
    if (!_ownWriting || !_known)
        return true;
    keepFound(stampOf(_path, now) ? judge(now) : missing());
    _batchOpen = true;
    return !_found;
}

void OpenFileWatch::ownBatchWritten()
{
    const std::lock_guard lock(_mutex);
    if (!_ownWriting || !_batchOpen || _found)
        return;
    _batchOpen = false;
    // A time to the nanosecond of the clock's own reading: the system stamps a write with the coarser time
    // of its last tick, so another program's write after this one leaves another time.
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    clock_gettime(CLOCK_REALTIME, &times[1]);
    Stamp now;
    if (::utimensat(AT_FDCWD, QFile::encodeName(_path).constData(), times, 0) != 0 || !stampOf(_path, now)
        || now.inode != _accepted.inode || now.device != _accepted.device) {
        _batchTime.reset();
        return;
    }
    _batchTime = now.modifiedNs;
}

void OpenFileWatch::endOwnWriting(const std::function<bool()>& contentAsLeft)
{
    Stamp now;
    const bool stamped = stampOf(_path, now);
    std::unique_lock lock(_mutex);
    const Change change = stamped ? judge(now) : missing();
    _ownWriting = false;
    if (_found || !_known)
        return;
    if (change != Change::None) {
        keepFound(change);
        return;
    }
    // The content is read without the lock: the writer's commits keep asking change() meanwhile.
    _ownWriting = true;
    lock.unlock();
    const bool asLeft = contentAsLeft();
    lock.lock();
    _ownWriting = false;
    if (_found)
        return;
    if (!asLeft) {
        keepFound(Change::Overwritten);
        return;
    }
    _accepted = now;
}

OpenFileWatch::Change OpenFileWatch::missing() const
{
    return QFileInfo::exists(QFileInfo(_path).absolutePath()) ? Change::FileMoved : Change::FolderMoved;
}

OpenFileWatch::Change OpenFileWatch::judge(const Stamp& now) const
{
    if (!_known)
        return Change::None;
    if (now.device != _accepted.device || now.inode != _accepted.inode)
        return Change::Replaced;
    if (!_ownWriting)
        return now != _accepted ? Change::Overwritten : Change::None;
    if (now.size < _smallest || now.size > _largest)
        return Change::Overwritten;
    // The last batch's time, unless a batch is being written (its pages change the time as they go).
    if (_batchTime && !_batchOpen && now.modifiedNs != *_batchTime)
        return Change::Overwritten;
    return Change::None;
}

OpenFileWatch::Change OpenFileWatch::change(bool sqliteSeesAnotherFile) const
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    if (_found)
        return *_found;
    if (!stampOf(_path, now))
        keepFound(missing());
    else if (sqliteSeesAnotherFile)
        keepFound(Change::Replaced);
    else
        keepFound(judge(now));
    return _found.value_or(Change::None);
}

} // namespace korvel
