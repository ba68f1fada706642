#include "korvel_core_sql/log_copier.h"

#include "korvel_core_sql/open_file_watch.h"

#include <QFile>
#include <chrono>
#include <sqlite3.h>

namespace korvel {

namespace {

/** Opens @p path with @p flags through @p vfs, never creating it; nothing when SQLite cannot. */
sqlite3* openOn(const QString& path, int flags, const char* vfs = nullptr)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, vfs) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Closing must never copy the log on its own: only the rounds do, and the writer closes last.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A copy is synced as the writer's would be: the file on the disk before the log may start over.
    sqlite3_exec(db, "PRAGMA busy_timeout = 5000; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    return db;
}

/** Syncs the database file @p db has open to the disk. */
int syncFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr
        || file->pMethods == nullptr)
        return SQLITE_ERROR;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
}

} // namespace

std::unique_ptr<LogCopier> LogCopier::open(const QString& path, OpenFileWatch& watch, std::function<void()> roundEnded,
                                           std::function<void()> beforeCopy, std::function<void()> betweenBatches)
{
    sqlite3* copying = openOn(path, SQLITE_OPEN_READWRITE, OwnWritesVfs::name());
    sqlite3* pin = copying != nullptr ? openOn(path, SQLITE_OPEN_READONLY) : nullptr;
    // Opened by name: once another file has the name, these would copy and pin another file's log.
    if (pin == nullptr || watch.change(false) != OpenFileWatch::Change::None) {
        sqlite3_close_v2(pin);
        sqlite3_close_v2(copying);
        return nullptr;
    }
    return std::unique_ptr<LogCopier>(new LogCopier(copying, pin, watch, std::move(roundEnded), std::move(beforeCopy),
                                                    std::move(betweenBatches)));
}

LogCopier::LogCopier(sqlite3* copying, sqlite3* pin, OpenFileWatch& watch, std::function<void()> roundEnded,
                     std::function<void()> beforeCopy, std::function<void()> betweenBatches)
    : _copying(copying)
    , _pin(pin)
    , _watch(watch)
    , _roundEnded(std::move(roundEnded))
    , _beforeCopy(std::move(beforeCopy))
    , _betweenBatches(std::move(betweenBatches))
    , _ownWrites {[this] { return batchMayBegin(); }, [this] { _watch.ownBatchWritten(); }}
{
    OwnWritesVfs::guard(_copying, &_ownWrites);
    _thread = std::thread([this] { serve(); });
}

bool LogCopier::batchMayBegin()
{
    if (_batches++ > 0 && _betweenBatches)
        _betweenBatches();
    return _watch.ownBatchMayBegin();
}

LogCopier::~LogCopier()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
    unpin();
    sqlite3_close_v2(_pin);
    sqlite3_close_v2(_copying);
}

bool LogCopier::begin(int sealPages, Expected expected)
{
    if (_pinned)
        return false;
    // A read transaction holds its snapshot from its first read: the writer committed the seal last.
    if (sqlite3_exec(_pin, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        unpin();
        return false;
    }
    _pinned = true;
    {
        const std::lock_guard lock(_mutex);
        _asked = sealPages;
        _expected = std::move(expected);
        _ended.reset();
    }
    _changed.notify_all();
    return true;
}

std::optional<LogCopier::Round> LogCopier::takeEnded()
{
    std::optional<Round> ended;
    {
        const std::lock_guard lock(_mutex);
        ended.swap(_ended);
    }
    if (ended)
        unpin();
    return ended;
}

std::optional<LogCopier::Round> LogCopier::settle()
{
    if (!_pinned)
        return std::nullopt;
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _ended.has_value(); });
    }
    return takeEnded();
}

void LogCopier::unpin()
{
    if (sqlite3_get_autocommit(_pin) == 0)
        sqlite3_exec(_pin, "COMMIT", nullptr, nullptr, nullptr);
    _pinned = false;
}

void LogCopier::serve()
{
    for (;;) {
        int sealPages = 0;
        Expected expected;
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [this] { return _asked.has_value() || _stopping; });
            if (!_asked)
                return;
            sealPages = *_asked;
            _asked.reset();
            expected = std::move(_expected);
        }
        copy(sealPages, expected);
        if (_roundEnded)
            _roundEnded();
    }
}

void LogCopier::copy(int sealPages, const Expected& expected)
{
    int logPages = 0;
    int copiedPages = 0;
    int code = SQLITE_OK;
    _batches = 0;
    _watch.beginOwnWriting(expected.bytesAfter);
    // Written over since it was accepted, or meanwhile: the log was written for the file as it was, and
    // copied into what is there now it would damage it.
    if (!_watch.stillAsAccepted())
        code = SQLITE_ABORT;
    if (_beforeCopy)
        _beforeCopy();
    if (_watch.change(false) != OpenFileWatch::Change::None)
        code = SQLITE_ABORT;
    // Reads begun before the seal keep the copy short of it, and with reads coming one after another some
    // always are: they are waited for a little, here off the writer, rather than sealing again, which the
    // next read would hold back the same way. A read longer than that leaves the round held back.
    const auto giveUpAt = std::chrono::steady_clock::now() + WaitForOlderReads;
    while (code == SQLITE_OK) {
        code = sqlite3_wal_checkpoint_v2(_copying, "main", SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
        if (code != SQLITE_OK || copiedPages >= sealPages || std::chrono::steady_clock::now() >= giveUpAt || stopping())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SQLite syncs the file only when the copy reached the log's end as it stands once the copy is done,
    // which the writer's commits meanwhile have moved on: the writer, finishing what came after the seal,
    // would otherwise wait for all of these pages to reach the disk. A second sync of a synced file is cheap.
    if (code == SQLITE_OK && copiedPages > 0)
        code = syncFile(_copying);
    Reach reach = Reach::Part;
    if (code == SQLITE_OK && copiedPages >= sealPages)
        reach = logPages == sealPages ? Reach::WholeLog : Reach::Seal;
    _watch.endOwnWriting([&] { return !expected.contentAsLeft || expected.contentAsLeft(reach); });
    {
        const std::lock_guard lock(_mutex);
        // A copy that failed (the file busy with another checkpoint, a disk error) copied nothing for sure.
        _ended = Round {sealPages, code == SQLITE_OK ? copiedPages : 0};
    }
    _changed.notify_all();
}

bool LogCopier::stopping()
{
    const std::lock_guard lock(_mutex);
    return _stopping;
}

} // namespace korvel
