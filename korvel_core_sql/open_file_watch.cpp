#include "korvel_core_sql/open_file_watch.h"

#include <QFile>
#include <QFileInfo>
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

void OpenFileWatch::beginOwnWriting()
{
    const std::lock_guard lock(_mutex);
    _ownWriting = true;
}

void OpenFileWatch::endOwnWriting()
{
    const std::lock_guard lock(_mutex);
    _ownWriting = false;
    _known = stampOf(_path, _accepted);
}

OpenFileWatch::Change OpenFileWatch::change(bool sqliteSeesAnotherFile) const
{
    Stamp now;
    const std::lock_guard lock(_mutex);
    if (!stampOf(_path, now))
        return QFileInfo::exists(QFileInfo(_path).absolutePath()) ? Change::FileMoved : Change::FolderMoved;
    if (sqliteSeesAnotherFile || (_known && (now.device != _accepted.device || now.inode != _accepted.inode)))
        return Change::Replaced;
    if (_known && !_ownWriting && now != _accepted)
        return Change::Overwritten;
    return Change::None;
}

} // namespace korvel
