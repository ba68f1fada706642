#pragma once

namespace korvel {

class SqlConnection;

/**
 * The pragmas of every open, in this order: foreign keys on, a 5,000 ms busy wait, write-ahead log,
 * normal synchronisation and 256 MiB of memory-mapped I/O. Their results are not read.
 */
void configureKorvelSqlitePragmas(SqlConnection& connection);

} // namespace korvel
