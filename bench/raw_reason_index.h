#pragma once

// The reason index rows of audit rows written through the SQLite C API, by the statements our audit
// writes run: the row's kind read back, the kind noted, the indexed document stored.
#include "database/audit_log_store.h"
#include "database/movement_filter.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <stdexcept>

namespace korvel::bench {

class RawReasonIndex
{
public:
    explicit RawReasonIndex(sqlite3* db)
        : _db(db)
    {
        const QByteArray kind = (QLatin1StringView("SELECT ") + MovementFilterRules::kindExpression()
                                 + QLatin1StringView(" FROM audit_logs AS a LEFT JOIN cash_movements AS cm"
                                                     " ON cm.id = a.entity_id WHERE a.id = ?"))
                                    .toUtf8();
        prepare(kind.constData(), &_kind);
        prepare("INSERT OR IGNORE INTO audit_reason_kinds (kind) VALUES (?)", &_note);
        prepare("INSERT INTO audit_reason_search (document, log_id) VALUES (?, ?)", &_store);
    }
    ~RawReasonIndex()
    {
        sqlite3_finalize(_kind);
        sqlite3_finalize(_note);
        sqlite3_finalize(_store);
    }
    RawReasonIndex(const RawReasonIndex&) = delete;
    RawReasonIndex& operator=(const RawReasonIndex&) = delete;

    /** Indexes the stored audit row @p logId, whose reason is @p reason, as every audit write with one does. */
    void add(const QByteArray& logId, const QString& reason)
    {
        sqlite3_bind_text(_kind, 1, logId.constData(), int(logId.size()), SQLITE_TRANSIENT);
        const qint64 kind = sqlite3_step(_kind) == SQLITE_ROW ? sqlite3_column_int64(_kind, 0) : 0;
        sqlite3_reset(_kind);
        if (kind == 0)
            return;
        sqlite3_bind_int64(_note, 1, kind);
        step(_note);
        const QByteArray document = AuditLogStore::document(int(kind), reason).toUtf8();
        sqlite3_bind_text(_store, 1, document.constData(), int(document.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(_store, 2, logId.constData(), int(logId.size()), SQLITE_TRANSIENT);
        step(_store);
    }

private:
    void prepare(const char* sql, sqlite3_stmt** statement)
    {
        if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(_db));
    }
    void step(sqlite3_stmt* statement)
    {
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(_db));
    }

    sqlite3* _db;
    sqlite3_stmt* _kind = nullptr;
    sqlite3_stmt* _note = nullptr;
    sqlite3_stmt* _store = nullptr;
};

} // namespace korvel::bench
