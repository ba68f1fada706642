// The kardex of one busy product for the last 30 days through our layer, against the same statement
// stepped through the SQLite C API on the same file. The file holds 2,000,000 history rows written in
// time order over the last 365 days by ten users: stock rows of 2,000 products, price and name
// changes, and 100,000 stock rows of the measured product spread over the year.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_rows.h"
#include "repositories/audit_log_repository.h"
#include "repositories/repositories.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace korvel;

namespace {

const qint64 RowCount = bench::smokeSized<qint64>(2'000'000, 20'000);
constexpr qint64 YearSeconds = 365 * 86'400;
const QString busyProduct = QStringLiteral("p-busy");

/** The period measured: from the start of the day 29 days ago to the start of tomorrow. */
QDateTime fromBound()
{
    return QDate::currentDate().addDays(-29).startOfDay();
}

QDateTime toBound()
{
    return QDate::currentDate().addDays(1).startOfDay();
}

void populate(SqlConnection& db)
{
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    db.transaction([&] {
        db.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)"
            " INSERT INTO users (id, name, pin_hash, role) SELECT 'u-' || i, 'Usuario ' || i, 'x', 'cashier' FROM n"));
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)"
                                  " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                                  " SELECT 'p-' || i, printf('P%05d', i), 'Producto ' || i, 1000 FROM n"
                                  " UNION ALL SELECT 'p-busy', 'P99999', 'Producto vendido', 1500"));
        // Every 20th row is a stock row of the busy product; of the others, most are stock rows of the
        // 2,000 products and the rest price and name changes. Old and new values are decimal texts.
        db.execute(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
                       " INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value, new_value, user_id,"
                       " reason, movement_type, related_product_id, source_type, source_folio, automatic, created_at)"
                       " SELECT printf('log-%08d', i),"
                       " CASE WHEN i % 20 < 18 THEN 'product_stock' ELSE 'product' END,"
                       " CASE WHEN i % 20 = 0 THEN 'p-busy' ELSE 'p-' || (i % 2000) END,"
                       " CASE i % 20 WHEN 18 THEN 'salePriceCents' WHEN 19 THEN 'name' ELSE 'quantity' END,"
                       " printf('%d.0', i % 50 + 10), printf('%d.0', i % 50 + 9), 'u-' || (i % 10),"
                       " CASE WHEN i % 20 < 18 THEN 'Venta V' || i END,"
                       " CASE WHEN i % 20 < 18 THEN 'sale' END,"
                       " CASE WHEN i % 20 = 0 THEN 'p-busy' WHEN i % 20 < 18 THEN 'p-' || (i % 2000) END,"
                       " CASE WHEN i % 20 < 18 THEN 'sale' END,"
                       " CASE WHEN i % 20 < 18 THEN printf('V%07d', i) END, 1,"
                       " ?2 - ?3 + (i * ?3) / ?1"
                       " FROM n"),
                   {RowCount, end, YearSeconds});
    });
}

const bench::PopulatedDatabaseFile& benchFile()
{
    static const bench::PopulatedDatabaseFile file(populate);
    return file;
}

void BM_KardexProduct(benchmark::State& state)
{
    KorvelDatabase database([] { return benchFile().path(); });
    Repositories repositories(RepositoryContext {.database = database});
    AuditLogRepository& audit = repositories.auditLog();
    database.connection(); // Opened (pragmas, schema check) before timing, like the raw twin's handle.
    const QDateTime from = fromBound();
    const QDateTime to = toBound();
    size_t entries = 0;
    for (auto _ : state) {
        const std::vector<KardexEntry> kardex = audit.watchProductKardex(busyProduct, std::nullopt, from, to);
        entries = kardex.size();
        benchmark::DoNotOptimize(kardex.data());
    }
    state.counters["entries"] = double(entries);
}

void BM_KardexProductRaw(benchmark::State& state)
{
    bench::RawDatabase raw(benchFile().path());
    sqlite3* db = raw.handle();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT r.name, r.variant, r.presentation_value, r.presentation_unit, u.name, a.*"
                       " FROM (SELECT * FROM (SELECT k.rowid AS kardex_row FROM audit_logs AS k"
                       " INDEXED BY idx_audit_logs_entity_time WHERE k.entity_type = 'product_stock'"
                       " AND k.entity_id = ?1 AND k.field_name = 'quantity' AND k.created_at >= ?2"
                       " AND k.created_at < ?3 ORDER BY k.created_at DESC, k.id DESC LIMIT 2000)) AS kardex_rows"
                       " CROSS JOIN audit_logs AS a ON a.rowid = kardex_rows.kardex_row"
                       " LEFT JOIN users AS u ON u.id = a.user_id"
                       " LEFT JOIN products AS r ON r.id = a.related_product_id"
                       " ORDER BY a.created_at DESC, a.id DESC LIMIT 2000",
                       -1, &statement, nullptr);
    const QByteArray id = busyProduct.toUtf8();
    const qint64 from = fromBound().toSecsSinceEpoch();
    const qint64 to = toBound().toSecsSinceEpoch();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, from);
        sqlite3_bind_int64(statement, 3, to);
        rows = bench::stepEveryColumn(statement);
    }
    state.counters["entries"] = double(rows);
    sqlite3_finalize(statement);
}

} // namespace

BENCHMARK(BM_KardexProduct)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_KardexProductRaw)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
KORVEL_BENCHMARK_MAIN()
