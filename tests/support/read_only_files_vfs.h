#pragma once

#include <QString>
#include <memory>

namespace korvel::test {

/**
 * Files this user may not write, for as long as this object lives, whoever runs the test (the administrator
 * writes any file): SQLite's default file system opens the files named here for reading only, as SQLite's
 * own does when the system refuses to open them for writing. Only files opened while it lives are affected.
 * Thread-safe.
 */
class ReadOnlyFilesVfs
{
public:
    ReadOnlyFilesVfs();
    ~ReadOnlyFilesVfs();
    ReadOnlyFilesVfs(const ReadOnlyFilesVfs&) = delete;
    ReadOnlyFilesVfs& operator=(const ReadOnlyFilesVfs&) = delete;

    /** Takes the write permission of @p path away, or gives it back, for the openings from now on. */
    void setReadOnly(const QString& path, bool readOnly);

    struct Registration;

private:
    std::unique_ptr<Registration> _registration;
};

} // namespace korvel::test
