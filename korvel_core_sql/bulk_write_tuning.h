#pragma once

#include <QtGlobal>

namespace korvel {

class SqlConnection;

/**
 * Roomier connection settings while a long run of large write transactions goes on, such as a catalogue
 * import of tens of thousands of products. Rows keyed by random ids change pages all over their indexes,
 * thousands per transaction:
 * - the page cache grows to 64 MiB, so a transaction's changed pages are not spilled to the log and
 *   written again before it commits;
 * - the write-ahead log may grow to 10,000 pages (about 40 MB) between checkpoints instead of 1,000, so a
 *   page that every transaction changes is copied into the database file once per several transactions.
 *
 * end() puts both settings back and checkpoints, so the next sale does not pay for the import's log.
 * Both calls run on the connection's own thread; other statements may run between them.
 */
class BulkWriteTuning
{
public:
    /** Raises the settings on @p connection; does nothing when already begun. */
    void begin(SqlConnection& connection);
    /** Restores the settings and checkpoints; does nothing when not begun. Never throws. */
    void end() noexcept;

private:
    SqlConnection* _connection = nullptr;
    qint64 _cacheSize = 0;
    int _autoCheckpointPages = 0;
};

} // namespace korvel
