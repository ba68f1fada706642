#pragma once

#include "database/movement_filter.h"
#include "database/tables/audit_logs_table.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

class SqlConnection;

/**
 * Stores audit rows together with the full-text index of their reasons (SQLite FTS5, trigram tokens),
 * which lets a search of the whole history find the rows whose reason holds a text without reading every
 * row. Each index row carries the audit row's id, which a copy of the file (VACUUM INTO) keeps, unlike
 * the audit table's own row numbers. Every writer of audit rows goes through insert(), so the index holds
 * exactly the rows that have a reason and that some filter of the movements list shows.
 *
 * The index is keyed by kind as well as by text: a row's document is its reason with the row's kind (the
 * filters it passes, MovementFilterRules::kindExpression()) written as one character before, between and
 * after its characters. Every trigram of it then names the kind, so a search for "venta" among cash
 * movements reads only the cash movements that hold it, however many sales do; and every character of
 * the reason starts a trigram, so a text of one or two characters is looked up too.
 */
class AuditReasonBatch;

class AuditLogStore
{
public:
    /** The index's table: one row per indexed audit row, with columns document and log_id. */
    static QString reasonIndexTable();
    /** The table of the kinds the index holds rows of: one row per kind, column kind. */
    static QString reasonKindsTable();

    /**
     * Inserts @p row (which must carry its id) and, when it has a reason and some filter shows it, its
     * index row: both or neither. Inside a caller's transaction both join it with no savepoint of their
     * own, so the index's pending terms are written out once, at the commit. Throws what the connection
     * throws.
     */
    static void insert(SqlConnection& connection, const AuditLogsCompanion& row);

    /**
     * Creates the index when it is missing or has an older shape, and fills it from the audit rows already
     * stored.
     */
    static void createReasonIndex(SqlConnection& connection);

    /** The indexed text of a reason of a row of @p kind. */
    static QString document(int kind, const QString& reason);

    /** The kinds of the rows the index holds that @p filter shows. */
    static std::vector<int> kindsShownBy(SqlConnection& connection, MovementFilter filter);

    /**
     * The index query (FTS5 MATCH text) whose hits include every row of one of @p kinds whose reason
     * LIKE '%' + @p text + '%' matches, and may include more (letter case is folded beyond ASCII), so a
     * caller still applies the LIKE. Nothing when @p text holds only the wildcards "%" and "_": such a
     * text has nothing to look up.
     */
    static std::optional<QString> reasonCandidates(const QString& text, const std::vector<int>& kinds);

private:
    friend class AuditReasonBatch;

    /** Indexes every stored audit row with a reason that some filter shows. */
    static void fillReasonIndex(SqlConnection& connection);
    /** Writes the index row of the stored audit row @p logId, if some filter shows it; nothing if it is gone. */
    static void indexRow(SqlConnection& connection, const QString& logId, const QString& reason);
    /** insert() of a row with @p reason inside an open transaction. */
    static void insertIndexed(SqlConnection& connection, const AuditLogsCompanion& row, const QString& reason);
};

/**
 * Inside one transaction of a bulk write (an import chunk, a sale, a mass price update), the index rows
 * of the audit rows stored on the same connection while it lives, written together by write().
 *
 * The full-text table writes its pending terms out as a segment of their own at every savepoint of the
 * transaction, and so at the statement savepoint of each statement that may change several rows. Index
 * rows written one by one between such statements become a segment each, merged later at a cost that
 * dwarfs the write; written together, they make one segment at the commit.
 *
 * write() runs before the transaction commits; rows rolled back since they were stored are left out.
 * Without it (the transaction is failing) the queued rows are dropped with their audit rows.
 */
class AuditReasonBatch
{
public:
    explicit AuditReasonBatch(SqlConnection& connection);
    ~AuditReasonBatch();
    AuditReasonBatch(const AuditReasonBatch&) = delete;
    AuditReasonBatch& operator=(const AuditReasonBatch&) = delete;

    /** Writes the queued index rows. Throws what the connection throws. */
    void write();

private:
    friend class AuditLogStore;
    /** The innermost batch of @p connection on this thread, if any. */
    static AuditReasonBatch* of(const SqlConnection& connection);

    SqlConnection& _connection;
    AuditReasonBatch* _outer;
    /** The queued rows: audit row id and reason. */
    std::vector<std::pair<QString, QString>> _rows;
};

} // namespace korvel
