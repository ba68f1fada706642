#pragma once

#include "database/tables/audit_logs_table.h"
#include "repositories/audit_entry.h"
#include "repositories/movement_entry.h"
#include "repositories/movement_query.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

/**
 * Appends rows to the installation's history (audit_logs) and reads them back for the movements list,
 * the owner activity view and the history of one entity. Audit rows are never updated or deleted.
 *
 * The list queries are plain reads; a screen keeps one live by watching the tables that the matching
 * ...Tables() function names and running the query again when one of them changes.
 */
class AuditLogRepository
{
public:
    explicit AuditLogRepository(const RepositoryContext& context);

    /**
     * Stores one row with a new UUID, the current time and every column of @p entry (NULL where empty).
     * Inside a caller's transaction the row belongs to it: a rolled-back change leaves no row, and a
     * failing insert fails the change. Database errors reach the caller unchanged.
     */
    void record(const QString& entityId, const QString& entityType, const AuditEntry& entry = {});
    /**
     * record() with the user and device of the acting party (NULL where it has none) in place of the
     * entry's own.
     */
    void recordByActing(const QString& entityId, const QString& entityType, AuditEntry entry);

    /**
     * The movements list, newest first, at most 300 rows. Every condition of @p query, the filter's
     * tests included, is applied before the limit, so older matching rows fill the list.
     */
    std::vector<MovementEntry> movements(const MovementQuery& query);
    /** The tables movements() reads. */
    static QSet<QString> movementsTables();

    /**
     * Sensitive changes (prices, archiving, product creation, manual stock adjustments) made by users
     * whose current role is not "owner", newest first, at most 300 rows. Rows without a known user are
     * left out.
     */
    std::vector<MovementEntry> ownerActivity();
    /** The tables ownerActivity() reads. */
    static QSet<QString> ownerActivityTables();

    /** Every row of one entity, newest first. */
    std::vector<AuditLog> forEntity(const QString& entityType, const QString& entityId);
    /** The tables forEntity() reads. */
    static QSet<QString> forEntityTables();

    /** The most rows the two list queries return. */
    static constexpr int ListLimit = 300;

private:
    const RepositoryContext& _context;
    KorvelDatabase& _database;
};

} // namespace korvel
