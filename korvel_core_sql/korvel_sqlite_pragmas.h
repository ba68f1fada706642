#pragma once

#include <array>
#include <sqlite3.h>

namespace korvel {

class SqlConnection;

/**
 * The flags of every open: read-write, created when missing, without SQLite's own locking (one thread
 * owns each connection) and with extended result codes. Raw handles that must behave like ours use them.
 */
inline constexpr int korvelSqliteOpenFlags
    = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;

/**
 * The pragmas of every open, in this order: foreign keys on, a 5,000 ms busy wait, write-ahead log, full
 * synchronisation, no memory-mapped I/O, an 8 MiB page cache and an 8 MiB log size limit. The read threads'
 * read-only connections run them too (ReadPool). Full synchronisation syncs the
 * log at every commit: a sale, a cash movement, a payment or a stock move is on the disk when the screen says
 * it is stored, and a power cut right after (the customer holding the ticket, the drawer the cash) loses none
 * of it. With normal synchronisation a commit waited for no sync, and a power cut lost everything since the
 * last checkpoint. No map: with one, a file that another program cut short or wrote over under a
 * transaction ended the whole program with a fault (SIGBUS) when a page past its new end was read through
 * the map; read through the system's read() it is an error the program refuses with, as it refuses any
 * change to the file under it. The map saved at most a tenth of the register's pace at full speed and
 * nothing at a shop's pace. SQLite's default cache of 2 MB holds less than one search of the movements list on a file of several years
 * (the filter's newest rows and the newest hits, each on its own page), so each search read them again from the
 * file. A read on a read thread (ReadPool) keeps its snapshot for as long as it runs, and the log grows past it
 * meanwhile; once the log was checkpointed whole and the writer starts it over, the file is cut back to 8 MiB
 * (by the writer a step at a time, LogFileTrim), so a year's report during a busy day does not leave a log of
 * hundreds of megabytes. Raw SQLite handles that must behave like ours (the benchmarks' twins) run the same
 * statements.
 */
inline constexpr std::array<const char*, 7> korvelSqlitePragmaStatements {
    "PRAGMA foreign_keys=ON;",  "PRAGMA busy_timeout=5000;",  "PRAGMA journal_mode=WAL;",
    "PRAGMA synchronous=FULL;", "PRAGMA mmap_size=0;",        "PRAGMA cache_size=-8192;",
    "PRAGMA journal_size_limit=8388608;",
};

/** The flags of a read thread's connection (ReadPool): read-only, otherwise as korvelSqliteOpenFlags. */
inline constexpr int korvelSqliteReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;

/**
 * What a read thread's connection runs after korvelSqlitePragmaStatements. No memory map: a read that finds
 * the file changed since its connection's last read (with sales going on, nearly every read) drops the whole
 * map, and faulting its pages in again and unmapping it each time cost more than reading the pages, and
 * interrupted the writer's thread too.
 */
inline constexpr std::array<const char*, 1> korvelReadPragmaStatements {"PRAGMA mmap_size=0;"};

/** Runs korvelSqlitePragmaStatements on @p connection. Their results are not read. */
void configureKorvelSqlitePragmas(SqlConnection& connection);
/** Runs korvelSqlitePragmaStatements, then korvelReadPragmaStatements, on a read thread's @p connection. */
void configureKorvelReadPragmas(SqlConnection& connection);

} // namespace korvel
