#pragma once

#include "database/tables/audit_logs_table.h"
#include "repositories/audit_entry.h"
#include "repositories/kardex_entry.h"
#include "repositories/movement_entry.h"
#include "repositories/movement_query.h"
#include "repositories/product_audit_entry.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

/** How the movements list finds the rows of a search (see AuditLogRepository::movementSearchPath). */
enum class MovementSearchPath
{
    /** The candidate rows are gathered from indexes, then read and sorted. */
    gather,
    /** The history is read newest first through the time index until the list is full. */
    walk,
};

/** How movements() finds the rows of one search: its path and, along the gathering path, how many candidates. */
struct MovementSearchPlan
{
    MovementSearchPath path = MovementSearchPath::gather;
    /**
     * When set, only this many of the newest candidates are read; when they do not fill the list the
     * search reads them all. Unset, every candidate is read.
     */
    std::optional<int> window;
    /**
     * The reason index query of a search over the whole history (AuditLogStore::reasonCandidates() of the
     * trimmed text and the kinds the filter shows), when the text has something to look up.
     */
    std::optional<QString> reasonMatch;
};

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
    /**
     * The statement movements() runs for @p query along @p path. Its parameters are numbered: ?1 the
     * start, ?2 the end, ?3 the search pattern ("%" + text + "%"), ?4 the user id, ?5 the limit, ?6 the
     * reason index query (MovementSearchPlan::reasonMatch) for a search over the whole history along the
     * gathering path, and ?7 how many of the newest candidates a gathering search
     * reads (-1: all); those it does not use are absent from the text. Every path gives the same rows, and
     * so does every window that yields a full list.
     */
    static QString movementsStatement(const MovementQuery& query,
                                      MovementSearchPath path = MovementSearchPath::gather);
    /**
     * The values of movementsStatement()'s parameters for @p query along @p path, in their order, reading
     * the newest @p window candidates (all without one) and looking reasons up by @p reasonMatch (see
     * MovementSearchPlan::reasonMatch).
     */
    static SqlArgs movementsArguments(const MovementQuery& query,
                                      MovementSearchPath path = MovementSearchPath::gather,
                                      std::optional<int> window = std::nullopt,
                                      const std::optional<QString>& reasonMatch = std::nullopt);
    /**
     * How movements() finds the rows of @p query. A search over the whole history gathers its candidate
     * rows when they are fewer than GatherLimit, reading only the newest GatherWindow of them when there
     * are more, and otherwise (or when the text holds only wildcards) walks the history newest first until
     * the limit, which is short for a text that many rows the filter shows match. Costs a read of the
     * index's kinds and two index reads that stop at GatherLimit.
     */
    MovementSearchPlan movementSearchPlan(const MovementQuery& query);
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

    /**
     * The field changes of a product, and of its family when @p familyId is given, newest first (ties by
     * id, descending), at most HistoryLimit rows. With @p prices only the price fields (sale, cost and
     * wholesale prices, tax rate, the family's suggested prices and margin); otherwise every other change,
     * rows without a field name (a creation, a family's deletion) included. @p from is inclusive, @p to
     * exclusive.
     */
    std::vector<ProductAuditEntry> watchProductHistory(const QString& productId, const std::optional<QString>& familyId,
                                                       bool prices, const std::optional<QDateTime>& from,
                                                       const std::optional<QDateTime>& to);
    /** The tables watchProductHistory() reads. */
    static QSet<QString> productHistoryTables();

    /**
     * The stock movements of a product, and of its family's shared stock when @p familyId is given,
     * newest first (ties by id, descending). At most KardexLimit rows are read; rows whose quantities
     * are no numbers are then dropped, so the list may be shorter. @p from is inclusive, @p to exclusive.
     */
    std::vector<KardexEntry> watchProductKardex(const QString& productId, const std::optional<QString>& familyId,
                                                const std::optional<QDateTime>& from,
                                                const std::optional<QDateTime>& to);
    /** The tables watchProductKardex() reads. */
    static QSet<QString> productKardexTables();
    /**
     * watchProductKardex() by one plain statement, leaving the choice of index to SQLite: the reference
     * the tuned read is checked against.
     */
    std::vector<KardexEntry> productKardexUntuned(const QString& productId, const std::optional<QString>& familyId,
                                                  const std::optional<QDateTime>& from,
                                                  const std::optional<QDateTime>& to);

    /** The most rows the two list queries return. */
    static constexpr int ListLimit = 300;
    static constexpr int HistoryLimit = 1000;
    static constexpr int KardexLimit = 2000;
    /** The most candidate rows a search over the whole history gathers before walking instead. */
    static constexpr int GatherLimit = 20000;
    /**
     * The newest candidates a search over the whole history reads first: enough to fill the list when
     * most of them pass its filter, so the rows read do not grow with the years of history.
     */
    static constexpr int GatherWindow = 2 * ListLimit;

private:
    /** movementsStatement() run with its arguments for @p window, mapped. */
    std::vector<MovementEntry> readMovements(const MovementQuery& query, const MovementSearchPlan& plan,
                                             std::optional<int> window);
    /** With @p tuned, each owner's rows are read newest first from the entity-time index. */
    std::vector<KardexEntry> productKardex(const QString& productId, const std::optional<QString>& familyId,
                                           const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                           bool tuned);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
};

} // namespace korvel
