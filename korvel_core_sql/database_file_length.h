#pragma once

#include <QString>

namespace korvel {

/**
 * Whether a database file is as long as what it and the write-ahead log beside it say it holds: a file cut
 * short in place by another program (truncated, or written over with fewer bytes) has lost pages, and pages
 * past the cut that the log does not hold would read as nothing once it is open. A file whose log is its
 * own may be short of its own count with the log holding the rest: a copy of the log into the file writes
 * the first page, with the new count, before the pages past the file's end, and leaves out every page
 * written again after where it stops. Cheap: the file's first 100 bytes and the log's frame headers (24 bytes
 * a page) are read, never the file's pages.
 *
 * The length asked for is the count in the file's header (when the header says it is current) or, once the
 * log is known to be the file's, the page count of the log's last commit (its frames of the current
 * generation, told by the log header's salts). Pages past the file's end must all be in the log. The log's checksums
 * are not verified: a commit frame torn by a power cut counts, at worst asking for pages SQLite would not.
 */
class DatabaseFileLength
{
public:
    /**
     * True when the file at @p path lacks pages it says it has; with @p logBelongs (the log beside it is
     * known to be the file's own, LogTie), pages the log's last commit says it has too.
     */
    static bool cutShort(const QString& path, bool logBelongs);
};

} // namespace korvel
