#pragma once

#include "korvel_core_sql/file_operations.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <map>

namespace korvel::test {

/**
 * The real file-system calls, each written down as "fsync <name>", "rename <from> <to>", with the names
 * relative to @p root (a folder ends with "/"); and, for a file system without hard links, link() can
 * fail. onWrite runs before each write, with the written file's name.
 */
class RecordingFileOperations : public FileOperations
{
public:
    explicit RecordingFileOperations(QString root)
        : _root(QDir(root))
    { }

    QStringList calls;
    bool withoutHardLinks = false;
    std::function<void(const QString& name)> onWrite;

    int open(const QByteArray& path, int flags, mode_t mode) override
    {
        const int fd = FileOperations::open(path, flags, mode);
        if (fd >= 0)
            _names[fd] = name(path);
        return fd;
    }
    ssize_t write(int fd, const char* data, size_t size) override
    {
        if (onWrite)
            onWrite(_names[fd]);
        return FileOperations::write(fd, data, size);
    }
    int fsync(int fd) override
    {
        calls << QStringLiteral("fsync ") + _names[fd];
        return FileOperations::fsync(fd);
    }
    int close(int fd) override
    {
        _names.erase(fd);
        return FileOperations::close(fd);
    }
    int rename(const QByteArray& from, const QByteArray& to) override
    {
        calls << QStringLiteral("rename ") + name(from) + u' ' + name(to);
        return FileOperations::rename(from, to);
    }
    int link(const QByteArray& from, const QByteArray& to) override
    {
        if (withoutHardLinks) {
            errno = EPERM;
            return -1;
        }
        calls << QStringLiteral("link ") + name(from) + u' ' + name(to);
        return FileOperations::link(from, to);
    }

    /** True when @p expected appear among the calls in this order (others may come between). */
    bool madeInOrder(const QStringList& expected) const
    {
        qsizetype at = 0;
        for (const QString& call : calls) {
            if (at < expected.size() && call == expected[at])
                ++at;
        }
        return at == expected.size();
    }

private:
    QString name(const QByteArray& path) const
    {
        const QString decoded = QFile::decodeName(path);
        const QString relative = _root.relativeFilePath(decoded);
        return QFileInfo(decoded).isDir() ? relative + u'/' : relative;
    }

    QDir _root;
    std::map<int, QString> _names;
};

} // namespace korvel::test
