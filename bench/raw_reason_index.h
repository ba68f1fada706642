/*
 * Collects the rowids of new audit rows and indexes them together in one pass. The caller calls
 * add() right after each audit insert and write() once before its commit. write() reads the rows
 * back, stores a document for each indexed one and gathers what is worth noting in sets and a map,
 * so repeated facts are written once per call. A prepare or a storing step that fails throws
 * std::runtime_error.
 */
#pragma once

// The movements search index rows of audit rows written through the SQLite C API, by the statements
// our audit writes run: the rows of the write read back with their kinds, each indexed row's words
// stored, the time fence, the kinds, the reasons indexed whole and the products' newest rows noted, all
// at the end of the write's transaction.
#include "database/audit_log_store.h"
#include "database/audit_search_terms.h"
#include "database/audit_time_fence.h"
#include "database/movement_filter.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace korvel::bench {

class RawReasonIndex
{
public:
    explicit RawReasonIndex(sqlite3* db)
        : _db(db)
    {
        // write() reads these columns by number: 0 kind, 1 rowid, 2 time, 3 user, 4 reason, 5
        // product, 6 entity type. The LEFT JOIN keeps audit rows without a cash movement, and
        // column 5 is NULL for entities that are not products.
        const QByteArray rows
            = (QLatin1StringView("SELECT ") + MovementFilterRules::kindExpression()
               + QLatin1StringView(
                   ", a.rowid, a.created_at, a.user_id, a.reason,"
                   " CASE WHEN a.entity_type IN ('product', 'product_stock') THEN a.entity_id END,"
                   " a.entity_type FROM audit_logs AS a LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id"
                   " WHERE a.rowid BETWEEN ?1 AND ?2 ORDER BY a.rowid"))
                  .toUtf8();
        prepare(rows.constData(), &_rows);
        // The document gets the rowid of its audit row, which is what ties the two tables
        // together.
        prepare("INSERT INTO audit_search (rowid, terms) VALUES (?, ?)", &_store);
        prepare("INSERT OR IGNORE INTO audit_search_kinds (kind) VALUES (?)", &_note);
        // The note statements are picked by position, so their order in noteStatements() must
        // match the values write() binds.
        prepare(AuditTimeFence::noteStatements()[0].toUtf8().constData(), &_fenceBelow);
        prepare(AuditTimeFence::noteStatements()[1].toUtf8().constData(), &_fenceLast);
        prepare(AuditLogStore::noteStatements()[0].toUtf8().constData(), &_noteReason);
        prepare(AuditLogStore::noteStatements()[1].toUtf8().constData(), &_noteProduct);
    }
    ~RawReasonIndex()
    {
        // Finalizing a null pointer does nothing, so members that were never prepared do no harm.
        for (sqlite3_stmt* statement : {_rows, _store, _note, _fenceBelow, _fenceLast, _noteReason, _noteProduct})
            sqlite3_finalize(statement);
    }
    // A copy would finalize the same statements a second time.
    RawReasonIndex(const RawReasonIndex&) = delete;
    RawReasonIndex& operator=(const RawReasonIndex&) = delete;

    /** Queues the audit row just inserted on the handle, as every audit write queues its row. */
    void add() { _queued.push_back(sqlite3_last_insert_rowid(_db)); }

    /** Indexes the queued rows, as a write does before its commit. */
    void write()
    {
        // front() and back() below need at least one element.
        if (_queued.empty())
            return;
        // Sorting puts the ends of the range at front and back and is what binary_search()
        // requires.
        std::ranges::sort(_queued);
        sqlite3_bind_int64(_rows, 1, _queued.front());
        sqlite3_bind_int64(_rows, 2, _queued.back());
        std::optional<qint64> first;
        qint64 last = 0;
        qint64 newest = 0;
        std::set<qint64> kinds;
        std::set<std::pair<qint64, QString>> wholeReasons;
        std::map<std::tuple<QString, QString, qint64, QString>, qint64> products;
        while (sqlite3_step(_rows) == SQLITE_ROW) {
            const qint64 kind = sqlite3_column_int64(_rows, 0);
            const qint64 row = sqlite3_column_int64(_rows, 1);
            // The range can hold rows that were not queued: with 10 and 12 queued, row 11 is read
            // too and skipped here. Kind 0 is left out of the index.
            if (kind == 0 || !std::ranges::binary_search(_queued, row))
                continue;
            const qint64 at = sqlite3_column_int64(_rows, 2);
            const std::optional<QString> reason = text(4);
            const std::optional<QString> product = text(5);
            const QByteArray document = AuditSearchTerms::document(int(kind), reason, text(3), product).toUtf8();
            // The set keeps one entry per kind and reason, so thousands of rows sharing one reason
            // lead to a single note.
            if (reason && AuditSearchTerms::indexesWhole(*reason))
                wholeReasons.emplace(kind, *reason);
            if (product) {
                // A new key starts at 0 and is raised to the latest time seen: 90, 100, 95 leaves
                // 100. A missing user counts as an empty text in the key.
                qint64& productNewest = products[{*product, *text(6), kind, text(3).value_or(QString())}];
                productNewest = std::max(productNewest, at);
            }
            sqlite3_bind_int64(_store, 1, row);
            sqlite3_bind_text(_store, 2, document.constData(), int(document.size()), SQLITE_TRANSIENT);
            step(_store);
            kinds.insert(kind);
            // Must come before first is set: the first indexed row gives its time as it is, and
            // later rows can only raise it.
            newest = first ? std::max(newest, at) : at;
            first = first.value_or(row);
            // Rows arrive in rowid order, so first ends as the lowest indexed rowid and last as
            // the highest.
            last = row;
        }
        // Ends the read, so it is not left open when the caller commits.
        sqlite3_reset(_rows);
        _queued.clear();
        // No queued row was of an indexed kind, so there is nothing to note.
        if (!first)
            return;
        // The shift turns a rowid into its block number; with 3 bits, for example, rows 16 to 23
        // would share block 2. Both fence statements get the newest time of the whole write.
        sqlite3_bind_int64(_fenceBelow, 1, *first >> AuditTimeFence::BlockBits);
        sqlite3_bind_int64(_fenceBelow, 2, newest);
        step(_fenceBelow);
        sqlite3_bind_int64(_fenceLast, 1, last >> AuditTimeFence::BlockBits);
        sqlite3_bind_int64(_fenceLast, 2, newest);
        step(_fenceLast);
        for (const qint64 kind : kinds) {
            sqlite3_bind_int64(_note, 1, kind);
            step(_note);
        }
        // The reason is parameter 1 and the kind parameter 2, the reverse of their order in the
        // pair.
        for (const auto& [kind, reason] : wholeReasons) {
            bindText(_noteReason, 1, reason);
            sqlite3_bind_int64(_noteReason, 2, kind);
            step(_noteReason);
        }
        for (const auto& [key, productNewest] : products) {
            const auto& [product, type, kind, user] = key;
            bindText(_noteProduct, 1, product);
            bindText(_noteProduct, 2, type);
            sqlite3_bind_int64(_noteProduct, 3, kind);
            bindText(_noteProduct, 4, user);
            sqlite3_bind_int64(_noteProduct, 5, productNewest);
            step(_noteProduct);
        }
    }

private:
    static void bindText(sqlite3_stmt* statement, int index, const QString& value)
    {
        // These bytes are gone when the function returns, so SQLite has to make its own copy.
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    std::optional<QString> text(int column) const
    {
        if (sqlite3_column_type(_rows, column) == SQLITE_NULL)
            return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(_rows, column)),
                                 sqlite3_column_bytes(_rows, column));
    }
    void prepare(const char* sql, sqlite3_stmt** statement)
    {
        // The persistent flag tells SQLite that the statement will be kept and used many times.
        if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(_db));
    }
    void step(sqlite3_stmt* statement)
    {
        // The code is saved before the reset, so the statement can be used again even when this
        // throws. A row as the result counts as a failure too.
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(_db));
    }

    // Borrowed from the caller and not closed here.
    sqlite3* _db;
    sqlite3_stmt* _rows = nullptr;
    sqlite3_stmt* _store = nullptr;
    sqlite3_stmt* _note = nullptr;
    sqlite3_stmt* _fenceBelow = nullptr;
    sqlite3_stmt* _fenceLast = nullptr;
    sqlite3_stmt* _noteReason = nullptr;
    sqlite3_stmt* _noteProduct = nullptr;
    // Rowids added since the last write() that had any to index.
    std::vector<qint64> _queued;
};

} // namespace korvel::bench
