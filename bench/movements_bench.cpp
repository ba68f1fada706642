// The movements list ("Gestión" → "Movimientos") through our layer, against the same statements stepped
// through the SQLite C API on the same file. Two files: one year of a shop's history (200,000 rows) and
// five years of it at the same pace (1,000,000 rows), each written in time order up to now by ten users
// on 5,000 products in 30 categories: sales and their stock rows, goods received, adjustments, price
// changes, creations, cash movements and logins.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_rows.h"
#include "repositories/audit_log_repository.h"
#include "repositories/repositories.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace korvel;

namespace {

constexpr qint64 RowsPerYear = 200'000;
constexpr qint64 YearSeconds = 365 * 86'400;
const QString searchedName = QStringLiteral("galletas");

void populate(SqlConnection& db, qint64 rowCount)
{
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    db.transaction([&] {
        db.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)"
            " INSERT INTO users (id, name, pin_hash, role) SELECT 'u-' || i, 'Usuario ' || i, 'x', 'cashier' FROM n"));
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29)"
                                  " INSERT INTO categories (id, name) SELECT 'c-' || i, 'Categoría ' || i FROM n"));
        // One product in 150 is a kind of biscuit: the searched fragment names a few dozen products.
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
                                  " INSERT INTO products (id, internal_code, name, category_id, sale_price_cents)"
                                  " SELECT 'p-' || i, printf('P%05d', i),"
                                  " CASE WHEN i % 150 = 0 THEN 'Galletas surtidas ' || i ELSE 'Producto ' || i END,"
                                  " 'c-' || (i % 30), 1000 FROM n"));
        db.execute(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
                       " INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value, new_value, user_id,"
                       " reason, source_type, automatic, created_at)"
                       " SELECT printf('log-%08d', i),"
                       " CASE WHEN i % 20 < 6 THEN 'sale' WHEN i % 20 < 14 THEN 'product_stock'"
                       "  WHEN i % 20 < 16 THEN 'product' WHEN i % 20 = 16 THEN 'cash_movement' ELSE 'user' END,"
                       " CASE WHEN i % 20 < 6 THEN 'sale-' || i WHEN i % 20 < 16 THEN 'p-' || ((i * 7) % 5000)"
                       "  WHEN i % 20 = 16 THEN 'cm-' || i ELSE 'u-' || (i % 10) END,"
                       " CASE WHEN i % 20 BETWEEN 6 AND 13 THEN 'quantity' WHEN i % 20 = 14 THEN 'salePriceCents'"
                       "  WHEN i % 20 = 16 THEN 'amount_cents' END,"
                       " CASE WHEN i % 20 BETWEEN 6 AND 13 THEN printf('%d.0', i % 50 + 10)"
                       "  WHEN i % 20 = 14 THEN '1200' END,"
                       " CASE WHEN i % 20 BETWEEN 6 AND 11 THEN printf('%d.0', i % 50 + 9)"
                       "  WHEN i % 20 = 12 THEN printf('%d.0', i % 50 + 22)"
                       "  WHEN i % 20 = 13 THEN printf('%d.0', i % 50 + 8 + (i % 3))"
                       "  WHEN i % 20 = 14 THEN '1500' WHEN i % 20 = 16 THEN '5000' END,"
                       " 'u-' || (i % 10),"
                       " CASE WHEN i % 20 < 12 THEN 'Venta V' || i WHEN i % 20 = 12 THEN 'Entrada de inventario'"
                       "  WHEN i % 20 = 13 THEN 'Ajuste de inventario' WHEN i % 20 = 14 THEN 'Cambio de precio'"
                       "  WHEN i % 20 = 15 THEN 'Producto creado' WHEN i % 20 = 16 THEN 'Entrada de efectivo'"
                       "  ELSE 'Inicio de sesión' END,"
                       " CASE WHEN i % 20 BETWEEN 6 AND 11 THEN 'sale' WHEN i % 20 BETWEEN 12 AND 13"
                       "  THEN 'manual_adjustment' END, 0,"
                       " ?2 - ?3 + (i * ?3) / ?1"
                       " FROM n"),
                   {rowCount, end, YearSeconds * rowCount / RowsPerYear});
    });
}

/** The file of @p rowCount history rows, written on first use. */
const bench::PopulatedDatabaseFile& benchFile(qint64 rowCount)
{
    static std::map<qint64, std::unique_ptr<bench::PopulatedDatabaseFile>> files;
    std::unique_ptr<bench::PopulatedDatabaseFile>& file = files[rowCount];
    if (!file)
        file
            = std::make_unique<bench::PopulatedDatabaseFile>([rowCount](SqlConnection& db) { populate(db, rowCount); });
    return *file;
}

/**
 * The lists measured: what the screen shows when it opens (today), one kind over the whole history, a
 * search over the whole history (the dates cleared) and the same search within the screen's day.
 */
MovementQuery queryOf(int which)
{
    const QDateTime today = QDate::currentDate().startOfDay();
    const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay();
    switch (which) {
    case 0:
        return {.filter = MovementFilter::all, .from = today, .to = tomorrow};
    case 1:
        return {.filter = MovementFilter::inventoryEntries};
    case 2:
        return {.filter = MovementFilter::all, .query = searchedName};
    default:
        return {.filter = MovementFilter::all, .from = today, .to = tomorrow, .query = searchedName};
    }
}

void BM_MovementsFiltered(benchmark::State& state)
{
    const QString path = benchFile(state.range(1)).path();
    KorvelDatabase database([&] { return path; });
    Repositories repositories(RepositoryContext {.database = database});
    AuditLogRepository& audit = repositories.auditLog();
    database.connection(); // Opened (pragmas, schema check) before timing, like the raw twin's handle.
    const MovementQuery query = queryOf(int(state.range(0)));
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<MovementEntry> list = audit.movements(query);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
}

void BM_MovementsFilteredRaw(benchmark::State& state)
{
    const MovementQuery query = queryOf(int(state.range(0)));
    bench::RawDatabase raw(benchFile(state.range(1)).path());
    sqlite3* db = raw.handle();
    const QByteArray sql = AuditLogRepository::movementsStatement(query).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const QByteArray pattern = (QLatin1Char('%') + query.query + QLatin1Char('%')).toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        // The parameters are numbered as movementsStatement() documents them.
        if (query.from) {
            sqlite3_bind_int64(statement, 1, query.from->toSecsSinceEpoch());
            sqlite3_bind_int64(statement, 2, query.to->toSecsSinceEpoch());
        }
        if (!query.query.isEmpty())
            sqlite3_bind_text(statement, 3, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_int(statement, 5, AuditLogRepository::ListLimit);
        rows = bench::stepEveryColumn(statement);
    }
    state.counters["rows"] = double(rows);
    sqlite3_finalize(statement);
}

void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"case", "rows"})
        ->ArgsProduct({{0, 1, 2, 3}, {RowsPerYear, 5 * RowsPerYear}})
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
}

} // namespace

BENCHMARK(BM_MovementsFiltered)->Apply(cases);
BENCHMARK(BM_MovementsFilteredRaw)->Apply(cases);
KORVEL_BENCHMARK_MAIN()
