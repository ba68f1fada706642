#pragma once

#include "database/audit_search_terms.h"
#include "database/movement_filter.h"
#include "database/tables/audit_logs_table.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace korvel {

class SqlConnection;
class AuditReasonBatch;

/**
 * Stores audit rows together with the movements search index (SQLite FTS5), which lets a search of the
 * whole history find the rows of a filter, a user or a text without reading every row.
 *
 * The index holds one row per audit row that some filter of the movements list shows, under the audit
 * row's own row number, with the words of AuditSearchTerms: its kind, its user, its product and the
 * trigrams of its reason, or the word of a reason indexed whole. It stores neither the words' text nor
 * their positions, only which rows hold each word. Rows are read newest stored first, and AuditTimeFence
 * tells how far back in time the rows not yet read reach. Beside it the store keeps:
 * - the kinds of the rows it holds;
 * - each reason indexed whole, once per kind it was stored under, which a search tests its text against;
 * - for each product named by product or product stock rows, the time of its newest row of each kind and
 *   user, so a search naming hundreds of products finds which of them have rows it shows, and how recent,
 *   without walking their history.
 * Every writer of audit rows goes through insert(), so the index and these tables hold exactly the rows
 * they should.
 */
class AuditLogStore
{
public:
    /** The index's table (FTS5, without content): its rowid is the audit row's rowid. */
    static QString searchTable();
    /** The table of the kinds the index holds rows of: one row per kind, column kind. */
    static QString searchKindsTable();
    /** The statements that note a reason indexed whole (?1 reason, ?2 kind) and a product's row (?1 product,
     * ?2 its row's entity type, ?3 kind, ?4 user or "", ?5 time), as a write runs them. */
    static const std::array<QString, 2>& noteStatements();

    /**
     * Inserts @p row and, when some filter shows it, its index row: both or neither. Inside a caller's
     * transaction both join it with no savepoint of their own, so the index's pending words are written
     * out once, at the commit. Throws what the connection throws.
     */
    static void insert(SqlConnection& connection, const AuditLogsCompanion& row);

    /**
     * Builds the index again from the stored audit rows: an index of an older shape, or one that misses
     * rows written past the store, is dropped first.
     */
    static void rebuildSearchIndex(SqlConnection& connection);

    /** The kinds of the rows the index holds that @p filter shows. */
    static std::vector<int> kindsShownBy(SqlConnection& connection, MovementFilter filter);

    /**
     * The reasons indexed whole, with the kinds @p filter shows that they were stored under, that are like
     * "%" + @p text + "%"; unset when there are more than @p most.
     */
    static std::optional<std::vector<WholeReason>> wholeReasonsLike(SqlConnection& connection, MovementFilter filter,
                                                                    const QString& text, int most);

    /** A product's rows of one entity type ("product" or "product_stock") and the newest time of them. */
    struct ProductRows
    {
        QString type;
        QString id;
        qint64 newest = 0;
    };
    /**
     * For each of @p products, and each entity type of product row, the time of its newest row that
     * @p filter shows (of @p userId when given); products and types without such a row are left out.
     */
    static std::vector<ProductRows> newestProductRows(SqlConnection& connection, MovementFilter filter,
                                                      const std::optional<QString>& userId,
                                                      const std::vector<QString>& products);

private:
    friend class AuditReasonBatch;

    /** insert() of a row some filter may show, inside an open transaction. */
    static void insertIndexed(SqlConnection& connection, const AuditLogsCompanion& row);
    /** Writes the index rows of the stored audit rows numbered @p rows (ascending); gone ones are skipped. */
    static void indexRows(SqlConnection& connection, const std::vector<qint64>& rows);
};

/**
 * Inside one transaction of a bulk write (an import chunk, a sale, a mass price update, a replay of sales),
 * the index rows of the audit rows stored on the same connection while it lives, written together by
 * write().
 *
 * The full-text table writes its pending words out as a segment of their own at every savepoint of the
 * transaction, and so at the statement savepoint of each statement that may change several rows. Index
 * rows written one by one between such statements become a segment each, merged later at a cost that
 * dwarfs the write; written together, they make one segment at the commit.
 *
 * write() runs before the transaction commits; rows rolled back since they were stored are left out. A
 * batch opened inside another of the same connection hands its rows to the outer one, which writes them
 * all at its end. Without write() (the transaction is failing) the queued rows are dropped with their
 * audit rows.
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
    /** The innermost batch of @p connection from @p from outwards, if any. */
    static AuditReasonBatch* of(const SqlConnection& connection, AuditReasonBatch* from);

    SqlConnection& _connection;
    AuditReasonBatch* _outer;
    /** The row numbers of the queued audit rows. */
    std::vector<qint64> _rows;
};

} // namespace korvel
