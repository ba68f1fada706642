#include "korvel_core_sql/database_file_length.h"

#include <QFile>
#include <QSet>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

quint32 bigEndian32(const unsigned char* bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

/** An open file, closed on every path out. */
class OpenFile
{
public:
    explicit OpenFile(const QString& path)
        : _fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    { }
    ~OpenFile()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool isOpen() const { return _fd >= 0; }
    qint64 size() const
    {
        struct stat status;
        return ::fstat(_fd, &status) == 0 ? qint64(status.st_size) : 0;
    }
    bool readAt(void* buffer, size_t bytes, qint64 offset) const
    {
        return ::pread(_fd, buffer, bytes, off_t(offset)) == ssize_t(bytes);
    }

private:
    int _fd;
};

/** What the file's header says: its page size and, when the header says it is current, its page count. */
struct Header
{
    qint64 pageSize = 0;
    std::optional<qint64> pages;
};

std::optional<Header> headerOf(const OpenFile& file)
{
    std::array<unsigned char, 100> bytes {};
    if (!file.readAt(bytes.data(), bytes.size(), 0) || std::memcmp(bytes.data(), "SQLite format 3", 16) != 0)
        return std::nullopt;
    Header header;
    const qint64 size = qint64(bytes[16]) << 8 | bytes[17];
    header.pageSize = size == 1 ? 65536 : size;
    // The count is current only when the version it is valid for is the file's change counter.
    if (bigEndian32(&bytes[92]) == bigEndian32(&bytes[24]))
        header.pages = bigEndian32(&bytes[28]);
    return header;
}

/** The pages the log's commits hold and the page count of its last commit. */
struct Committed
{
    QSet<quint32> pages;
    qint64 lastCommitPages = 0;
    qint64 pageSize = 0;
};

Committed committedIn(const QString& logPath)
{
    Committed committed;
    const OpenFile log(logPath);
    std::array<unsigned char, 32> header {};
    if (!log.isOpen() || !log.readAt(header.data(), header.size(), 0))
        return committed;
    const quint32 magic = bigEndian32(&header[0]);
    if (magic != 0x377f0682 && magic != 0x377f0683)
        return committed;
    const qint64 pageSize = bigEndian32(&header[8]);
    committed.pageSize = pageSize;
    const qint64 logSize = log.size();
    QSet<quint32> sinceCommit;
    for (qint64 offset = 32; offset + 24 + pageSize <= logSize; offset += 24 + pageSize) {
        std::array<unsigned char, 24> frame {};
        // Frames of an older generation carry other salts: the log ends where they begin.
        if (!log.readAt(frame.data(), frame.size(), offset) || std::memcmp(&frame[8], &header[16], 8) != 0)
            break;
        sinceCommit.insert(bigEndian32(&frame[0]));
        if (const quint32 commitPages = bigEndian32(&frame[4]); commitPages != 0) {
            committed.pages.unite(sinceCommit);
            sinceCommit.clear();
            committed.lastCommitPages = commitPages;
        }
    }
    return committed;
}

} // namespace

bool DatabaseFileLength::cutShort(const QString& path, bool logBelongs)
{
    const OpenFile file(path);
    if (!file.isOpen())
        return false;
    const std::optional<Header> header = headerOf(file);
    // Bytes, but not even a whole header: cut before its first page ended.
    if (!header)
        return file.size() > 0;
    const Committed log = logBelongs ? committedIn(path + QStringLiteral("-wal")) : Committed {};
    const qint64 pageSize = header->pageSize;
    if (pageSize < 512)
        return false;
    const qint64 filePages = file.size() / pageSize;
    const qint64 asked = log.lastCommitPages > 0 ? log.lastCommitPages : header->pages.value_or(0);
    for (qint64 page = filePages + 1; page <= asked; ++page) {
        if (!log.pages.contains(quint32(page)))
            return true;
    }
    return false;
}

} // namespace korvel
