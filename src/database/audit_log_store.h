#pragma once

#include "database/tables/audit_logs_table.h"

#include <QString>
#include <optional>

namespace korvel {

class SqlConnection;

/**
 * Stores audit rows together with the full-text index of their reasons (SQLite FTS5, trigram tokens),
 * which lets a search of the whole history find the rows whose reason holds a text without reading every
 * row. Each index row carries the audit row's id, which a copy of the file (VACUUM INTO) keeps, unlike
 * the audit table's own row numbers. Every writer of audit rows goes through insert(), so the index holds
 * exactly the rows that have a reason.
 */
class AuditLogStore
{
public:
    /** The index's table: one row per audit row with a reason, with columns reason and log_id. */
    static QString reasonIndexTable();

    /**
     * Inserts @p row (which must carry its id) and, when it has a reason, its index row: both or neither.
     * Throws what the connection throws.
     */
    static void insert(SqlConnection& connection, const AuditLogsCompanion& row);

    /** Creates the index when it is missing and fills it from the audit rows already stored. */
    static void createReasonIndex(SqlConnection& connection);

    /**
     * The index query (FTS5 MATCH text) whose hits include every reason that LIKE '%' + @p text + '%'
     * matches, and may include more (letter case is folded beyond ASCII), so a caller still applies
     * the LIKE. Nothing when @p text has no run of three characters between its wildcards "%" and "_":
     * such a text has no trigram to look up.
     */
    static std::optional<QString> reasonCandidates(const QString& text);
};

} // namespace korvel
