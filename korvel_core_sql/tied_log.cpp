#include "korvel_core_sql/tied_log.h"

#include "korvel_core_sql/leftover_log.h"
#include "korvel_core_sql/log_copier.h"
#include "korvel_core_sql/own_finding.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

#include <QDateTime>
#include <QScopeGuard>
#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace korvel {

namespace {

/** How long the writer waits, finishing the log's copy, for reads begun before it to end. */
constexpr std::chrono::milliseconds WaitForOlderReads {20};

/**
 * Copies the whole log into the file and starts it afresh, waiting up to WaitForOlderReads for the reads
 * begun before the copy: a read that began on pages of the log keeps SQLite from starting it afresh, and
 * with reads coming one after another, some always have. A longer read leaves the copy as far as it got
 * (SQLITE_BUSY), as a passive one would. @p logPages and @p copiedPages are those of
 * sqlite3_wal_checkpoint_v2(): both 0 once the log started afresh.
 */
int copyAndRestartLog(sqlite3* db, int* logPages, int* copiedPages)
{
    int busyTimeout = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        busyTimeout = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    auto giveUpAt = std::chrono::steady_clock::now() + WaitForOlderReads;
    sqlite3_busy_handler(
        db,
        [](void* until, int) {
            if (std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(until))
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return 1;
        },
        &giveUpAt);
    const int code = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_RESTART, logPages, copiedPages);
    sqlite3_busy_timeout(db, busyTimeout);
    return code;
}

} // namespace

TiedLog::TiedLog(SqlConnection& connection)
    : _connection(connection)
    , _db(connection.handle())
    , _path(connection.path())
    , _watch(_path)
    , _ownWrites {[this] { return _watch.ownBatchMayBegin(); }, [this] { _watch.ownBatchWritten(); }}
{ }

TiedLog::~TiedLog() = default;

void TiedLog::tie()
{
    sqlite3_wal_hook(_db, &TiedLog::onLogWritten, this);
    _trim.takeOver(_db);
    _pageSize = int(_connection.scalar(QStringLiteral("PRAGMA page_size"))->toInteger());
    if (const std::optional<LogTie::FileState> state = LogTie::readState(_connection)) {
        _sealed = *state;
        _fileGeneration = state->tie.generation;
    }
    _watch.acceptCurrent();
    // Found once, kept for good: a crash after the finding must not let the next start replay this log.
    _watch.onFound([path = _path] { OwnFinding::record(path); });
    OwnWritesVfs::guard(_db, &_ownWrites);
    _tied = true;
    restartLog();
}

void TiedLog::setCheckpointPages(int pages)
{
    _checkpointPages = std::max(1, pages);
    _nextCheckpointAt = _checkpointPages;
    if (!_tied)
        sqlite3_wal_autocheckpoint(_db, _checkpointPages);
}

void TiedLog::checkpoint()
{
    if (!_tied) {
        _connection.executeScript(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
    } else if (betweenTransactions()) {
        startCheckpoint();
    } else {
        // Asked inside a transaction (a bulk write ending): its seal would not be committed before the
        // copy, so the copy runs right after the commit.
        _nextCheckpointAt = 0;
    }
}

bool TiedLog::betweenTransactions() const
{
    return !_connection.inTransaction();
}

void TiedLog::seal()
{
    LogTie::seal(_connection);
    _sealedAt = std::chrono::steady_clock::now();
    if (const std::optional<LogTie::FileState> state = LogTie::readState(_connection))
        _sealed = *state;
}

void TiedLog::beginGeneration()
{
    // The next write starts the log afresh: this one, naming the file it starts from.
    LogTie::beginGeneration(_connection);
    _fileGeneration = _sealed.tie.generation;
    _sealed.tie.generation = _sealed.tie.seal;
    // A reader may keep SQLite from starting the log afresh: then it goes on from where it was.
    _nextCheckpointAt = _logPages + _checkpointPages;
}

bool TiedLog::fileAsLeft(const QString& path, const LogTie::FileState& sealed, const QString& fileGeneration,
                         LogCopier::Reach reach)
{
    const std::optional<LogTie::FileState> alone = LogTie::readStateAlone(path);
    if (!alone)
        return false;
    switch (reach) {
    case LogCopier::Reach::WholeLog:
        return *alone == sealed;
    case LogCopier::Reach::Seal:
        // A page written again after the seal is not copied until a later round (SQLite copies a page's
        // last version or none): the tie's row, which only the seals and generations write, is the seal's.
        return alone->tie == sealed.tie;
    case LogCopier::Reach::Part:
        break;
    }
    // Copied part of the way (up to a read's snapshot): a state of the generation it held, or of this one.
    return alone->tie.generation == sealed.tie.generation || alone->tie.generation == fileGeneration;
}

std::function<bool(LogCopier::Reach)> TiedLog::contentCheck() const
{
    return [path = _path, sealed = _sealed, fileGeneration = _fileGeneration](LogCopier::Reach reach) {
        return fileAsLeft(path, sealed, fileGeneration, reach);
    };
}

bool TiedLog::sealAndCopyHere()
{
    // The seal is the last commit the copy takes: a file it leaves whole holds a seal of its own.
    seal();
    int logPages = 0;
    int copiedPages = 0;
    _watch.beginOwnWriting(qint64(_sealed.pages) * _pageSize);
    const int code = _watch.stillAsAccepted() ? copyAndRestartLog(_db, &logPages, &copiedPages) : SQLITE_ABORT;
    // Busy with the whole log copied: a read kept it from starting afresh, which the next write tries again.
    const bool whole = (code == SQLITE_OK || code == SQLITE_BUSY) && logPages == copiedPages;
    const std::function<bool(LogCopier::Reach)> check = contentCheck();
    _watch.endOwnWriting([&] { return check(whole ? LogCopier::Reach::WholeLog : LogCopier::Reach::Part); });
    _heldBack = !whole;
    _restartHeld = whole && code == SQLITE_BUSY;
    // A reader still needs part of the log; tried again once it has grown by a tenth more.
    if (_heldBack)
        _nextCheckpointAt = logPages + std::max(1, _checkpointPages / 10);
    return whole;
}

void TiedLog::restartLog(bool fileHoldsTheLog)
{
    if (_restarting)
        return;
    _restarting = true;
    const auto done = qScopeGuard([this] { _restarting = false; });
    // A copy of more than its seal writes pages before and after the seal's: once everything is in, a
    // seal of its own is copied alone, the file's last write of this generation.
    if (!fileHoldsTheLog && !sealAndCopyHere())
        return;
    if (!sealAndCopyHere())
        return;
    beginGeneration();
}

void TiedLog::afterCommit()
{
    // Between transactions only: the checkpoint must follow the commit it copies, not run inside the next.
    if (!_tied || _restarting || !betweenTransactions())
        return;
    trimFile();
    if (_copier && _copier->busy()) {
        copyEnded();
        return;
    }
    if (_logPages < _nextCheckpointAt)
        return;
    try {
        startCheckpoint();
    } catch (const SqlException&) {
        // The commit that made the log grow stands; the next one tries again.
    }
}

void TiedLog::readEnded(std::chrono::steady_clock::time_point began, bool noReadLeft)
{
    if (began < _sealedAt || (_restartHeld && noReadLeft))
        checkpointIfHeldBack();
}

void TiedLog::checkpointIfHeldBack()
{
    if (!_tied || !(_heldBack || _restartHeld) || _restarting || !betweenTransactions())
        return;
    if (_copier && _copier->busy()) {
        // The copy under way may have met the read that ended: copied again as soon as it ends.
        _copyAgain = true;
        return;
    }
    try {
        startCheckpoint();
    } catch (const SqlException&) {
        // The next commit past its due size tries again.
    }
}

void TiedLog::trimFile()
{
    if (std::exchange(_logRestarted, false))
        _trim.logRestarted(_db);
    _trim.step(_db, _logPages);
}

void TiedLog::copyOffThread(std::function<void()> wakeOwner, std::function<void()> beforeCopy,
                            std::function<void()> betweenBatches)
{
    if (_tied && !_copier)
        _copier = LogCopier::open(_path, _watch, std::move(wakeOwner), std::move(beforeCopy), std::move(betweenBatches));
}

bool TiedLog::copying() const
{
    return _copier && _copier->busy();
}

void TiedLog::startCheckpoint()
{
    if (!_copier) {
        restartLog();
        return;
    }
    if (_copier->busy())
        return;
    _restarting = true;
    const auto done = qScopeGuard([this] { _restarting = false; });
    // As on this thread: the seal is the last commit the copy takes, and the pin stops it there.
    seal();
    if (!_copier->begin(_logPages, {qint64(_sealed.pages) * _pageSize, contentCheck()})) {
        _restarting = false;
        restartLog();
    }
}

void TiedLog::copyEnded()
{
    if (!_copier || _restarting || !betweenTransactions())
        return;
    if (const std::optional<LogCopier::Round> round = _copier->takeEnded())
        afterCopy(round->sealPages, round->copiedPages);
}

void TiedLog::settleCopy()
{
    if (!_copier || _restarting || !betweenTransactions())
        return;
    // Whoever settles checkpoints next, here: no further copy is begun.
    if (const std::optional<LogCopier::Round> round = _copier->settle())
        _heldBack = !round->wholeToSeal();
}

void TiedLog::afterCopy(int sealPages, int copiedPages)
{
    if (copiedPages < sealPages) {
        _lastCopyTail = 0;
        // A reader still needs part of the log; tried again once it has grown by a tenth more, or the read ended.
        _heldBack = true;
        _nextCheckpointAt = _logPages + std::max(1, _checkpointPages / 10);
        if (std::exchange(_copyAgain, false))
            checkpointIfHeldBack();
        return;
    }
    _copyAgain = false;
    _heldBack = false;
    const int tail = _logPages - sealPages;
    try {
        if (tail == 0) {
            // Nothing was committed while it copied: the file holds the whole log, and only a seal of its
            // own is copied before the next generation.
            _lastCopyTail = 0;
            restartLog(true);
        } else if (tail <= std::max(1, _checkpointPages / 10) || (_lastCopyTail > 0 && tail >= _lastCopyTail)) {
            // What came in meanwhile is little (or the copies no longer gain on the sales): finished here.
            _lastCopyTail = 0;
            restartLog();
        } else {
            _lastCopyTail = tail;
            startCheckpoint();
        }
    } catch (const SqlException&) {
        // The next commit past its due size tries again.
        _nextCheckpointAt = _logPages + std::max(1, _checkpointPages / 10);
    }
}

int TiedLog::onLogWritten(void* self, sqlite3*, const char*, int pages)
{
    auto* log = static_cast<TiedLog*>(self);
    // Fewer pages than before: this commit started the log afresh.
    log->_logRestarted = log->_logRestarted || pages < log->_logPages;
    log->_logPages = pages;
    if (log->_listener)
        log->_listener(pages, log->_checkpointPages);
    return SQLITE_OK;
}

OpenFileWatch::Change TiedLog::fileChange()
{
    // Tied, it runs its own checkpoints and so knows the file as it left it: one look at the file tells
    // whether it is still there, still the same file, and written by nobody else since.
    if (_tied)
        return _watch.change(false);
    // Untied, SQLite compares the file it holds open with the one the path names now.
    int moved = 0;
    if (sqlite3_file_control(_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved == 0)
        return OpenFileWatch::Change::None;
    return _watch.change(true);
}

void TiedLog::closing()
{
    // The copier's connections close first: the writer's is the last, and puts the log back.
    _copier.reset();
    if (!_tied)
        return;
    // A log written for the file as it was would damage what another program wrote there.
    if (_watch.change(false) != OpenFileWatch::Change::None) {
        sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return;
    }
    // What SQLite copies as the last connection closes is checked batch by batch like any copy.
    sqlite3_stmt* statement = nullptr;
    qint64 pages = _sealed.pages;
    if (sqlite3_prepare_v2(_db, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        pages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    _watch.beginOwnWriting(pages * _pageSize);
}

void TiedLog::closed()
{
    if (!_tied)
        return;
    _watch.endOwnWriting([] { return true; });
    if (_watch.change(false) == OpenFileWatch::Change::None || !LeftoverLog::liesBeside(_path))
        return;
    try {
        OwnFinding::noteSetAside(_path, LeftoverLog::setAside(_path, QDateTime::currentDateTime()).log);
    } catch (const KorvelError&) {
        // Left beside the file: the finding, kept, has the next start set it aside.
    }
}

TiedLog::StatementCheckpoint::StatementCheckpoint(TiedLog& log, const QString& sql)
    : _log(log)
    , _own(log._tied && sql.contains(u"wal_checkpoint", Qt::CaseInsensitive))
{
    if (!_own)
        return;
    // A copy under way is finished first: the statement's checkpoint is then the only one.
    log.settleCopy();
    const qint64 pages = log._connection.scalar(QStringLiteral("PRAGMA page_count"))->toInteger();
    log._watch.beginOwnWriting(pages * log._pageSize);
    // A change found before stays found; the statement's copy goes on as SQLite runs it.
    (void)log._watch.stillAsAccepted();
}

void TiedLog::StatementCheckpoint::ran()
{
    if (!_own)
        return;
    _own = false;
    const std::function<bool(LogCopier::Reach)> check = _log.contentCheck();
    _log._watch.endOwnWriting([&] { return check(LogCopier::Reach::Part); });
    // Ended as the rounds end: a seal copied alone begins a generation, so a log written after the
    // statement fits only the file as the statement left it, not an older or torn copy of it.
    if (!_log.betweenTransactions() || _log._watch.change(false) != OpenFileWatch::Change::None)
        return;
    try {
        _log.restartLog();
    } catch (const SqlException&) {
        // The next checkpoint begins it.
    }
}

TiedLog::StatementCheckpoint::~StatementCheckpoint()
{
    ran();
}

} // namespace korvel
