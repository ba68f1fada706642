#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace korvel {

/**
 * The file-system calls that DurableFiles makes, one virtual function each, so that a test can record
 * them in their order or make one fail. Paths are in the file system's encoding. Each answers as its
 * POSIX call does (-1 and errno on a failure).
 */
class FileOperations
{
public:
    virtual ~FileOperations() = default;

    virtual int open(const QByteArray& path, int flags, mode_t mode);
    virtual ssize_t read(int fd, char* data, size_t size);
    virtual ssize_t write(int fd, const char* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const QByteArray& from, const QByteArray& to);
    virtual int link(const QByteArray& from, const QByteArray& to);
    virtual int unlink(const QByteArray& path);

    /** The calls as the operating system makes them. */
    static FileOperations& system();
};

} // namespace korvel
