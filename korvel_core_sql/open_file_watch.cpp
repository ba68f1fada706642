#include "korvel_core_sql/open_file_watch.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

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

void OpenFileWatch::beginOwnWriting(qint64 bytesAfter)
{
    const std::lock_guard lock(_mutex);
    _ownWriting = true;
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
        _found = missing();
        return false;
    }
    if (_known && now != _accepted) {
        _found
            = now.device == _accepted.device && now.inode == _accepted.inode ? Change::Overwritten : Change::Replaced;
        return false;
    }
    return true;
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
        _found = change;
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
        _found = Change::Overwritten;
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
    if (_ownWriting)
        return now.size < _smallest || now.size > _largest ? Change::Overwritten : Change::None;
    return now != _accepted ? Change::Overwritten : Change::None;
}

OpenFileWatch::Change OpenFileWatch::change(bool sqliteSeesAnotherFile) const
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    if (_found)
        return *_found;
    if (!stampOf(_path, now))
        return missing();
    if (sqliteSeesAnotherFile)
        return Change::Replaced;
    const Change found = judge(now);
    // Inside a window a change is kept: the copy may bring the size back within its bounds afterwards.
    if (_ownWriting && found != Change::None)
        _found = found;
    return found;
}

bool OpenFileWatch::shrank() const
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    const off_t floor = _ownWriting ? _smallest : _accepted.size;
    return _known && stampOf(_path, now) && now.inode == _accepted.inode && now.size < floor;
}

} // namespace korvel
