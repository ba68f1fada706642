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
#include <limits>
#include <optional>
#include <vector>

namespace korvel {

/** Where the movements statement finds its rows (see AuditLogRepository::movementsStatement). */
enum class MovementSearchPath
{
    /** The time index, within the query's dates: a search gathers the rows of those dates first. */
    walk,
    /** The movements search index, newest stored rows first. */
    index,
    /**
     * The movements search index within a range of stored rows, newest by time first: for rows stored
     * out of time order, so only the list's length of them is ever held.
     */
    indexByTime,
    /** The rows whose row numbers ?6 lists (a JSON array), newest first. */
    listed,
};

/** How movements() reads the rows of a query over the whole history. */
struct MovementSearchPlan
{
    /** The index query (AuditSearchTerms::match()) of the query's filter, user and text. */
    QString match;
    /**
     * For a text of one or two characters, the index query of every row of the filter (and user): the
     * newest ShortTextRows of them are searched first, and the text's own query is read only when they
     * do not fill the list.
     */
    std::optional<QString> rowsOfFilter;
    /**
     * When the text names more products than the index query can name one by one, but not too many: those
     * products. Their rows are then read product by product (AuditLogRepository::readProductRows()), and
     * the index query finds the rest by their reasons.
     */
    std::optional<std::vector<QString>> products;
};

/** Which rows of the index the index path reads, and how many. */
struct MovementIndexRange
{
    /** The index query. */
    QString match;
    /** The lowest and highest row numbers read. */
    qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 highest = std::numeric_limits<qint64>::max();
    /** The most rows returned; -1 for all. */
    int limit = 300;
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
     *
     * Within dates, the rows of those dates are read. Over the whole history the search index gives the
     * rows of the filter, the user and the text newest stored first, and the read stops at the limit;
     * AuditTimeFence then tells which earlier stored rows may still be newer, and those are read too.
     */
    std::vector<MovementEntry> movements(const MovementQuery& query);
    /**
     * The statement movements() runs for @p query along @p path. Its parameters are numbered: ?1 the
     * start, ?2 the end, ?3 the search pattern ("%" + text + "%"), ?4 the user id, ?5 the limit, and along
     * the index path ?6 the index query and ?7, ?8 the lowest and highest row numbers read; those it does
     * not use are absent from the text. Its first columns are the audit row's rowid and time, then the
     * product's name, unit and category id, the cash movement's type and the audit columns.
     */
    static QString movementsStatement(const MovementQuery& query, MovementSearchPath path);
    /** The values of movementsStatement()'s parameters for @p query along @p path, in their order. */
    static SqlArgs movementsArguments(const MovementQuery& query, MovementSearchPath path,
                                      const MovementIndexRange& range);
    /**
     * How movements() reads @p query over the whole history (its dates are not looked at). Costs a read
     * of the index's kinds and of the products the text names.
     */
    MovementSearchPlan movementSearchPlan(const MovementQuery& query);
    /**
     * The statement that gives the row number of the (?2 + 1)th newest row the index query ?1 finds
     * (nothing when it finds fewer).
     */
    static QString newestRowsStatement();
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
    /** How many of the filter's newest rows a text of one or two characters is searched in first. */
    static constexpr int ShortTextRows = 600;
    /** The most ranges of rows stored out of time order a list reads one by one; past it, all in one. */
    static constexpr int MostNewerRanges = 8;
    /**
     * The most words of reasons indexed whole an index query names; past it a text is like so many of them
     * that every row of the filter is a candidate.
     */
    static constexpr int WholeReasonWordLimit = 256;
    /** The most product words an index query names; past it a text names too many products. */
    static constexpr int ProductWordLimit = 256;
    /**
     * The most products whose rows are read product by product; past it the text names so many that their
     * rows are found among every row of the kinds that hold product rows.
     */
    static constexpr int ProductReadLimit = 1000;

private:
    /** The names of the shop's users and categories, read once for a list (defined in the source). */
    class MovementNames;
    /**
     * Rows of the list as they are read, with the audit row's rowid and time (Unix seconds) of each, by
     * which they are sorted. The entries are held in the one vector the list is handed out in: a second
     * copy of a full list would cost as much as reading it.
     */
    struct MovementRows
    {
        struct Key
        {
            qint64 row;
            qint64 at;
        };
        /** The names the entries are given as they are read. */
        const MovementNames& names;
        std::vector<Key> keys;
        std::vector<MovementEntry> entries;

        size_t size() const { return entries.size(); }
        /** Sorts the rows newest first (ties by rowid, descending) and keeps the first @p limit. */
        void keepNewest(size_t limit);
    };
    /** Appends the rows of movementsStatement() along @p path, run with its arguments, to @p rows. */
    void readMovements(const MovementQuery& query, MovementSearchPath path, const MovementIndexRange& range,
                       MovementRows& rows);
    /**
     * The rows of @p query over the whole history, newest first, looked up in the index by @p match among
     * the rows numbered from @p lowest on: when fewer than the list's limit are found, only those rows
     * were read.
     */
    MovementRows readIndexed(const MovementQuery& query, const QString& match, const MovementNames& names,
                             qint64 lowest = std::numeric_limits<qint64>::min());
    /**
     * Adds to @p rows (already newest first, at most the list's limit) the rows of @p query that belong to
     * one of @p products, and keeps the newest. The store tells which products have rows the list shows,
     * and the time of the newest; their rows are read newest first from the entity-time index, the products
     * whose newest row is newest first, and only the rows newer than the oldest the list keeps: the cost
     * follows the products and the list, not the rows stored since.
     */
    void readProductRows(const MovementQuery& query, const std::vector<QString>& products, MovementRows& rows);
    /** With @p tuned, each owner's rows are read newest first from the entity-time index. */
    std::vector<KardexEntry> productKardex(const QString& productId, const std::optional<QString>& familyId,
                                           const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                           bool tuned);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
};

} // namespace korvel
