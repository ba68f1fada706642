/*
 * Forwards each virtual call straight to the system function of the same name, adding no retry or
 * check, so results and errno reach the caller as the system left them.
 */
#include "korvel_core_sql/file_operations.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

int FileOperations::open(const QByteArray& path, int flags, mode_t mode)
{
    return ::open(path.constData(), flags, mode);
}

ssize_t FileOperations::read(int fd, char* data, size_t size)
{
    return ::read(fd, data, size);
}

ssize_t FileOperations::write(int fd, const char* data, size_t size)
{
    return ::write(fd, data, size);
}

int FileOperations::fsync(int fd)
{
    return ::fsync(fd);
}

int FileOperations::close(int fd)
{
    return ::close(fd);
}

int FileOperations::rename(const QByteArray& from, const QByteArray& to)
{
    return std::rename(from.constData(), to.constData());
}

int FileOperations::link(const QByteArray& from, const QByteArray& to)
{
    return ::link(from.constData(), to.constData());
}

int FileOperations::unlink(const QByteArray& path)
{
    return ::unlink(path.constData());
}

FileOperations& FileOperations::system()
{
    // Made on the first call and shared by all callers from then on, so a DurableFiles can hold a
    // plain reference to it.
    static FileOperations operations;
    return operations;
}

} // namespace korvel
