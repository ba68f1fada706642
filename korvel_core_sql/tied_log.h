#pragma once

#include "korvel_core_sql/log_copier.h"
#include "korvel_core_sql/log_file_trim.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/open_file_watch.h"
#include "korvel_core_sql/own_writes_vfs.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;

namespace korvel {

class SqlConnection;

/**
 * The life of the write-ahead log of a writing connection tied to its file (LogTie): the seals, the copy
 * rounds into the file (on the writer, or off it with LogCopier), the log's restarts and generations, the
 * step cuts of its file (LogFileTrim) and the watch of the file under its name (OpenFileWatch), whose
 * copy window's rules the rounds follow.
 *
 * A generation begins only from a file whose last write was its seal alone: after a copy that brought the
 * file to everything the log held, a new seal is committed and copied by itself (one page), and that seal
 * becomes the generation. Pages are copied in order, so a copy of the live file taken by another program
 * while the rest was copied holds an older seal, and no later log is replayed onto it.
 *
 * Untied (a read connection, a file being opened) it only answers whether the file under the name is still
 * the one open. Lives in and is driven by its SqlConnection, on that connection's thread.
 */
class TiedLog
{
public:
    explicit TiedLog(SqlConnection& connection);
    ~TiedLog();
    TiedLog(const TiedLog&) = delete;
    TiedLog& operator=(const TiedLog&) = delete;

    /** See SqlConnection::tieLogToFile(). */
    void tie();
    bool isTied() const { return _tied; }

    int checkpointPages() const { return _checkpointPages; }
    void setCheckpointPages(int pages);
    /** See SqlConnection::checkpoint(). */
    void checkpoint();
    /** See SqlConnection::readEnded(). */
    void readEnded(std::chrono::steady_clock::time_point began, bool noReadLeft);
    /** See SqlConnection::copyLogOffThread(). */
    void copyOffThread(std::function<void()> wakeOwner, std::function<void()> beforeCopy,
                       std::function<void()> betweenBatches);
    bool copying() const;
    /** See SqlConnection::logCopyEnded(). */
    void copyEnded();
    /** After a commit, between transactions: the log file's next step cut, then a copy when one is due. */
    void afterCommit();
    /** How many pages the log holds, as SQLite said after the last commit. */
    int logPages() const { return _logPages; }
    /** See SqlConnection::setLogListener(). */
    void setListener(std::function<void(int pages, int checkpointPages)> listener) { _listener = std::move(listener); }

    /** What happened to the file under its name since it was last accepted (OpenFileWatch). */
    OpenFileWatch::Change fileChange();
    /**
     * The connection closes: the copier's connections first; a log found foreign stays out of the file,
     * and the log SQLite copies as it closes is own writing like any copy.
     */
    void closing();
    /** The connection closed: a log found foreign is set aside and noted with the finding (OwnFinding). */
    void closed();

    /**
     * A checkpoint that a statement asks for (PRAGMA wal_checkpoint): a round under way is finished first,
     * and the statement's copy is a window of the program's own writing. Construct before it runs; ran()
     * (or the end of its life) closes the window.
     */
    class StatementCheckpoint
    {
    public:
        StatementCheckpoint(TiedLog& log, const QString& sql);
        ~StatementCheckpoint();
        StatementCheckpoint(const StatementCheckpoint&) = delete;
        StatementCheckpoint& operator=(const StatementCheckpoint&) = delete;
        /** The statement ran: the file is accepted as its copy left it, or the change found. */
        void ran();

    private:
        TiedLog& _log;
        bool _own;
    };

private:
    /**
     * Copies the log on this thread and, when it all went into the file, begins the next generation from
     * a seal copied alone; @p fileHoldsTheLog: everything the log holds is in the file already.
     */
    void restartLog(bool fileHoldsTheLog = false);
    /** Seals and copies the log on this thread as a window of own writing; answers whether all of it went in. */
    bool sealAndCopyHere();
    /** Seals and has the log copied, off this thread when a copier is there, else restartLog(). */
    void startCheckpoint();
    /** Waits for a copy under way and takes it: before a checkpoint that must run here and now. */
    void settleCopy();
    void afterCopy(int sealPages, int copiedPages);
    /** Commits a seal and notes what the file must hold once it is copied whole. */
    void seal();
    void beginGeneration();
    void checkpointIfHeldBack();
    void trimFile();
    bool betweenTransactions() const;
    /**
     * Whether the file at @p path on its own holds what a copy that got as far as @p reach left: the whole
     * log, exactly the state @p sealed; to the seal, its tie's row; otherwise a state of the generation it
     * held (@p fileGeneration) or of @p sealed's.
     */
    static bool fileAsLeft(const QString& path, const LogTie::FileState& sealed, const QString& fileGeneration,
                           LogCopier::Reach reach);
    /** The check of the file's content at the end of a copy that was begun now (fileAsLeft()). */
    std::function<bool(LogCopier::Reach)> contentCheck() const;
    static int onLogWritten(void* self, sqlite3* db, const char* database, int pages);

    SqlConnection& _connection;
    sqlite3* _db;
    QString _path;
    OpenFileWatch _watch;
    bool _tied = false;
    bool _restarting = false;
    /** The last checkpoint left part of the log to a reader. */
    bool _heldBack = false;
    /** The last checkpoint copied the whole log, but a reader on it kept it from starting afresh. */
    bool _restartHeld = false;
    /** The writer's own writes of the file ask the watch before each batch (OwnWritesVfs). */
    OwnWritesVfs::Guard _ownWrites;
    /** When the last seal was committed: only reads begun before it can hold its checkpoint back. */
    std::chrono::steady_clock::time_point _sealedAt;
    /** The state the file must hold once copied whole to the last seal. */
    LogTie::FileState _sealed;
    /** The generation the file on its own holds, as the last copy that began a generation left it. */
    QString _fileGeneration;
    int _checkpointPages = 1000;
    /** Pages in the log, as SQLite said after the last commit. */
    int _logPages = 0;
    std::function<void(int pages, int checkpointPages)> _listener;
    int _pageSize = 0;
    int _nextCheckpointAt = 1000;
    /** A commit started the log afresh since the last trimFile(). */
    bool _logRestarted = false;
    LogFileTrim _trim;
    /** Copies the log off this thread; null when this connection checkpoints itself. */
    std::unique_ptr<LogCopier> _copier;
    /** A read ended while a copy ran: if that copy was held back, another is begun at once. */
    bool _copyAgain = false;
    /** Pages committed while the last copy ran; a copy that does not shrink it is finished here. */
    int _lastCopyTail = 0;
};

} // namespace korvel
