// The movements list ("Gestión" → "Movimientos") through our layer, against the same statements stepped
// through the SQLite C API on the same file. Two files: one year of a shop's history (200,000 rows) and
// five years of it at the same pace (1,000,000 rows), each written in time order up to now by ten users
// on 5,000 products in 30 categories: sales and their stock rows, goods received, adjustments, price
// changes, creations, cash movements and logins.
#include "benchmark_main.h"
#include "database/audit_log_store.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_reason_index.h"
#include "raw_rows.h"
#include "repositories/audit_log_repository.h"
#include "repositories/repositories.h"

#include <QDate>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <optional>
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
    // The rows above were written by SQL, past the store that indexes each reason as it is stored: the
    // index is built from them as the upgrade to it builds it from an older file.
    db.executeScript(QStringLiteral("DROP TABLE %1; DROP TABLE %2")
                         .arg(AuditLogStore::reasonIndexTable(), AuditLogStore::reasonKindsTable()));
    AuditLogStore::createReasonIndex(db);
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
 * search over the whole history (the dates cleared), the same search within the screen's day, and over
 * the whole history a two-letter text that nothing holds and a word most rows hold that the chosen kind
 * (cash movements) leaves out.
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
    case 3:
        return {.filter = MovementFilter::all, .from = today, .to = tomorrow, .query = searchedName};
    case 4:
        return {.filter = MovementFilter::all, .query = QStringLiteral("zq")};
    default:
        return {.filter = MovementFilter::cash, .query = QStringLiteral("venta")};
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

/** Binds @p args to @p statement's parameters ?1, ?2, ... as our layer binds them. */
void bindAll(sqlite3_stmt* statement, const SqlArgs& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const int index = int(i) + 1;
        const auto& storage = args[i].storage();
        if (const auto* integer = std::get_if<qint64>(&storage)) {
            sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* text = std::get_if<QString>(&storage)) {
            const QByteArray utf8 = text->toUtf8();
            sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }
}

void BM_MovementsFilteredRaw(benchmark::State& state)
{
    const MovementQuery query = queryOf(int(state.range(0)));
    const QString path = benchFile(state.range(1)).path();
    // The twin runs the statement ours settles on; ours also pays for choosing it.
    MovementSearchPlan plan;
    {
        KorvelDatabase database([&] { return path; });
        Repositories repositories(RepositoryContext {.database = database});
        plan = repositories.auditLog().movementSearchPlan(query);
    }
    bench::RawDatabase raw(path);
    sqlite3* db = raw.handle();
    const QByteArray sql = AuditLogRepository::movementsStatement(query, plan.path).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const SqlArgs windowed = AuditLogRepository::movementsArguments(query, plan.path, plan.window, plan.reasonMatch);
    const SqlArgs all = AuditLogRepository::movementsArguments(query, plan.path, std::nullopt, plan.reasonMatch);
    qint64 rows = 0;
    for (auto _ : state) {
        bindAll(statement, windowed);
        rows = bench::stepEveryColumn(statement);
        // As ours does when the newest candidates leave the list short.
        if (plan.window && rows < AuditLogRepository::ListLimit) {
            bindAll(statement, all);
            rows = bench::stepEveryColumn(statement);
        }
    }
    state.counters["rows"] = double(rows);
    sqlite3_finalize(statement);
}

// What the reason index adds to each audit write: 100 stock rows with a reason recorded in one
// transaction, through our layer, and the same inserts through the C API without and with the index row.

constexpr int WritesPerIteration = 100;

const bench::PopulatedDatabaseFile& emptyFile()
{
    static const bench::PopulatedDatabaseFile file([](SqlConnection&) {});
    return file;
}

AuditEntry stockEntry(int i)
{
    return {.fieldName = QStringLiteral("quantity"),
            .oldValue = QStringLiteral("12.0"),
            .newValue = QStringLiteral("11.0"),
            .userId = QStringLiteral("u-1"),
            .deviceId = QStringLiteral("KV-BENCH"),
            .reason = QStringLiteral("Venta V%1").arg(i, 6, 10, QLatin1Char('0')),
            .movementType = QStringLiteral("sale"),
            .sourceType = QStringLiteral("sale")};
}

void BM_AuditRecord(benchmark::State& state)
{
    KorvelDatabase database([] { return emptyFile().path(); });
    Repositories repositories(RepositoryContext {.database = database});
    AuditLogRepository& audit = repositories.auditLog();
    SqlConnection& db = database.connection();
    int written = 0;
    for (auto _ : state) {
        db.transaction([&] {
            for (int i = 0; i < WritesPerIteration; ++i, ++written)
                audit.record(QStringLiteral("p-1"), QStringLiteral("product_stock"), stockEntry(written));
        });
    }
    state.counters["per_write"] = benchmark::Counter(double(state.iterations() * WritesPerIteration),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AuditRecordRaw(benchmark::State& state)
{
    const bool indexed = state.range(0) != 0;
    bench::RawDatabase raw(emptyFile().path());
    sqlite3* db = raw.handle();
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value, new_value, user_id,"
                       " device_id, reason, movement_type, source_type, automatic, created_at)"
                       " VALUES (?, 'product_stock', 'p-1', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                       -1, &row, nullptr);
    std::optional<bench::RawReasonIndex> reasonIndex;
    if (indexed)
        reasonIndex.emplace(db);
    int written = 0;
    for (auto _ : state) {
        raw.exec("BEGIN");
        for (int i = 0; i < WritesPerIteration; ++i, ++written) {
            const AuditEntry entry = stockEntry(written);
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QByteArray texts[]
                = {entry.fieldName->toUtf8(),    entry.oldValue->toUtf8(),  entry.newValue->toUtf8(),
                   entry.userId->toUtf8(),       entry.deviceId->toUtf8(),  entry.reason->toUtf8(),
                   entry.movementType->toUtf8(), entry.sourceType->toUtf8()};
            sqlite3_bind_text(row, 1, id.constData(), int(id.size()), SQLITE_STATIC);
            for (int t = 0; t < 8; ++t)
                sqlite3_bind_text(row, t + 2, texts[t].constData(), int(texts[t].size()), SQLITE_STATIC);
            sqlite3_bind_int64(row, 10, QDateTime::currentSecsSinceEpoch());
            sqlite3_step(row);
            sqlite3_reset(row);
            if (reasonIndex)
                reasonIndex->add(id, *entry.reason);
        }
        raw.exec("COMMIT");
    }
    state.counters["per_write"] = benchmark::Counter(double(state.iterations() * WritesPerIteration),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    sqlite3_finalize(row);
}

void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"case", "rows"})
        ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {RowsPerYear, 5 * RowsPerYear}})
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_MovementsFiltered)->Apply(cases);
BENCHMARK(BM_MovementsFilteredRaw)->Apply(cases);
BENCHMARK(BM_AuditRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditRecordRaw)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KORVEL_BENCHMARK_MAIN()
