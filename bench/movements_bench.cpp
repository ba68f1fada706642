// The movements list ("Gestión" → "Movimientos") through our layer, against the same statements stepped
// through the SQLite C API on the same file. Two files: one year of a shop's history (200,000 rows) and
// five years of it at the same pace (1,000,000 rows), each written in time order up to now by ten users
// on 5,000 products in 30 categories: sales and their stock rows, goods received, adjustments (some
// re-worded as a shop writes them: waste, transfers), price changes, creations, cash movements and logins.
// One more cashier wrote only the oldest rows, and one was hired today and wrote none. 400 returnable
// drinks were sold only in the oldest fifth of the history. One stock row, stored 100,000 rows back, is
// stamped 180 days ahead, as a clock that ran ahead writes it.
//
// The rows are stored as sales store them: through the audit store, one commit per 30 rows, so the
// search index has the segments a shop's index has (it is never merged into one at the end).
//
// Every search text below under every filter of "Ver", with the dates cleared, and the cashier filter;
// the list as the screen opens (today) for reference. Before it is timed, each case's list is compared
// with the plain statement's (every row tested, sorted, cut at the limit), and a case that differs fails.
#include "benchmark_main.h"
#include "database/audit_log_store.h"
#include "database/audit_time_fence.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_reason_index.h"
#include "raw_rows.h"
#include "repositories/audit_log_repository.h"
#include "repositories/repositories.h"

#include <QDate>
#include <QUuid>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

using namespace korvel;

namespace {

const qint64 RowsPerYear = bench::smokeSized<qint64>(200'000, 3'000);
constexpr qint64 YearSeconds = 365 * 86'400;
/** How many rows before the newest the row stamped ahead is stored (a multiple of 20, see populate()). */
const qint64 AheadRowsBack = bench::smokeSized<qint64>(100'000, 1'000);
constexpr qint64 AheadSeconds = 180 * 86'400;
/** The rows of one sale, stored in one commit. */
constexpr qint64 RowsPerCommit = 30;

/** Stores the generated rows of the table "history" as sales do: one commit of the audit store per sale. */
void storeAsSales(SqlConnection& db, qint64 rowCount)
{
    const QString select = QStringLiteral(
        "SELECT id, entity_type, entity_id, field_name, old_value, new_value, user_id, reason, source_type,"
        " created_at FROM temp.history WHERE i BETWEEN ?1 AND ?2 ORDER BY i");
    const auto optionalText = [](const SqlRow& row, int index) {
        return row.isNull(index) ? std::optional<QString>() : std::optional(row.text(index));
    };
    for (qint64 first = 0; first < rowCount; first += RowsPerCommit) {
        db.transaction([&] {
            AuditReasonBatch batch(db);
            db.query(select, {first, first + RowsPerCommit - 1}, [&](const SqlRow& row) {
                AuditLogsCompanion log = AuditLogsCompanion::insert(row.text(0), row.text(1), row.text(2));
                log.fieldName = optionalText(row, 3);
                log.oldValue = optionalText(row, 4);
                log.newValue = optionalText(row, 5);
                log.userId = optionalText(row, 6);
                log.reason = optionalText(row, 7);
                log.sourceType = optionalText(row, 8);
                log.automatic = false;
                log.createdAt = QDateTime::fromSecsSinceEpoch(row.integer(9));
                AuditLogStore::insert(db, log);
            });
            batch.write();
        });
    }
}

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
        // 400 returnable drinks, sold only in the oldest fifth: a text naming hundreds of products whose
        // rows are old.
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399)"
                                  " INSERT INTO products (id, internal_code, name, category_id, sale_price_cents)"
                                  " SELECT 'r-' || i, printf('R%05d', i), 'Refresco retornable ' || i,"
                                  " 'c-' || (i % 30), 1500 FROM n"));
        db.execute(
            QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES"
                           " ('u-old', 'Cajero antiguo', 'x', 'cashier'), ('u-new', 'Cajero nuevo', 'x', 'cashier')"));
        db.execute(
            QStringLiteral("CREATE TEMP TABLE history AS"
                           " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
                           " SELECT i, printf('log-%08d', i) AS id,"
                           " CASE WHEN i % 20 < 6 THEN 'sale' WHEN i % 20 < 14 THEN 'product_stock'"
                           "  WHEN i % 20 < 16 THEN 'product' WHEN i % 20 = 16 THEN 'cash_movement' ELSE 'user' END"
                           "  AS entity_type,"
                           " CASE WHEN i % 20 < 6 THEN 'sale-' || i"
                           "  WHEN i % 20 < 16 AND i < ?1 / 5 AND (i / 20) % 3 = 0 THEN 'r-' || ((i / 60) % 400)"
                           "  WHEN i % 20 < 16 THEN 'p-' || ((i * 7) % 5000)"
                           "  WHEN i % 20 = 16 THEN 'cm-' || i ELSE 'u-' || (i % 10) END AS entity_id,"
                           " CASE WHEN i % 20 BETWEEN 6 AND 13 THEN 'quantity' WHEN i % 20 = 14 THEN 'salePriceCents'"
                           "  WHEN i % 20 = 16 THEN 'amount_cents' END AS field_name,"
                           " CASE WHEN i % 20 BETWEEN 6 AND 13 THEN printf('%d.0', i % 50 + 10)"
                           "  WHEN i % 20 = 14 THEN '1200' END AS old_value,"
                           " CASE WHEN i % 20 BETWEEN 6 AND 11 THEN printf('%d.0', i % 50 + 9)"
                           "  WHEN i % 20 = 12 THEN printf('%d.0', i % 50 + 22)"
                           "  WHEN i % 20 = 13 THEN printf('%d.0', i % 50 + 8 + (i % 3))"
                           "  WHEN i % 20 = 14 THEN '1500' WHEN i % 20 = 16 THEN '5000' END AS new_value,"
                           " CASE WHEN i < 40000 AND i % 10 = 0 THEN 'u-old' ELSE 'u-' || (i % 10) END AS user_id,"
                           " CASE WHEN i % 20 < 12 THEN 'Venta V' || i WHEN i % 20 = 12 THEN 'Entrada de inventario'"
                           // The first 100,000 rows hold 5,000 transfers; waste is spread over the years.
                           "  WHEN i % 20 = 13 AND i < 100000 THEN 'Traspaso de sucursal'"
                           "  WHEN i % 20 = 13 AND i % 1000 = 13 THEN 'Merma de azucar'"
                           "  WHEN i % 20 = 13 AND i % 7 = 0 THEN 'Merma por caducidad'"
                           "  WHEN i % 20 = 13 THEN 'Ajuste de inventario' WHEN i % 20 = 14 THEN 'Cambio de precio'"
                           "  WHEN i % 20 = 15 THEN 'Producto creado' WHEN i % 20 = 16 THEN 'Entrada de efectivo'"
                           "  ELSE 'Inicio de sesión' END AS reason,"
                           " CASE WHEN i % 20 BETWEEN 6 AND 11 THEN 'sale' WHEN i % 20 BETWEEN 12 AND 13"
                           "  THEN 'manual_adjustment' END AS source_type,"
                           // A stock row of a sale, stored AheadRowsBack rows before the newest, stamped ahead.
                           " ?2 - ?3 + (i * ?3) / ?1 + CASE WHEN i = ?1 - ?4 + 6 THEN ?5 ELSE 0 END AS created_at"
                           " FROM n"),
            {rowCount, end, YearSeconds * rowCount / RowsPerYear, AheadRowsBack, AheadSeconds});
        db.execute(QStringLiteral("CREATE INDEX temp.history_i ON history (i)"));
    });
    storeAsSales(db, rowCount);
    db.execute(QStringLiteral("DROP TABLE temp.history"));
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
 * The texts searched: none, words of many, few, spread or old rows, short texts and texts of nothing;
 * hundreds of products whose rows are old; common words in a text no row holds; two digits of a folio.
 */
const std::array<const char*, 17> searchTexts {"",       "venta",      "venta ve", "venta de", "producto", "galletas",
                                               "azucar", "precio",     "traspaso", "merma",    "zq",       "az",
                                               "e",      "retornable", "de de",    "12",       "aj"};

/** The filters of "Ver" (the two of adjustments list the same rows, so one of them). */
const std::vector<MovementFilter> filters = [] {
    std::vector<MovementFilter> shown;
    std::ranges::copy_if(MovementFilterRules::all(), std::back_inserter(shown),
                         [](MovementFilter filter) { return filter != MovementFilter::inventoryAdjustments; });
    return shown;
}();

/** The cashiers chosen: none, one hired today, one whose rows are the oldest, one of every day. */
const std::array<const char*, 4> cashiers {"", "u-new", "u-old", "u-3"};

/**
 * The query of a case: the text, filter and cashier of their indexes, the dates cleared; with the day
 * (a last index of 1), today's rows as the screen opens.
 */
MovementQuery queryOf(const benchmark::State& state)
{
    MovementQuery query {.filter = filters[size_t(state.range(1))],
                         .query = QString::fromUtf8(searchTexts[size_t(state.range(0))])};
    const QString cashier = QString::fromUtf8(cashiers[size_t(state.range(2))]);
    if (!cashier.isEmpty())
        query.userId = cashier;
    if (state.range(4) != 0) {
        query.from = QDate::currentDate().startOfDay();
        query.to = QDate::currentDate().addDays(1).startOfDay();
    }
    return query;
}

/** The size of the search index's tables (its fence and kinds included), in MB. */
double indexMegabytes(SqlConnection& db)
{
    return double(
               db.scalar(QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'audit_search%'"))->toInteger())
        / 1e6;
}

/** The audit ids the plain statement lists for @p query: every row tested, sorted, cut at the limit. */
QStringList plainList(SqlConnection& db, const MovementQuery& query)
{
    QString sql = QLatin1StringView("SELECT a.id FROM audit_logs AS a LEFT JOIN products AS p ON p.id = a.entity_id"
                                    " LEFT JOIN categories AS c ON c.id = p.category_id"
                                    " LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id WHERE ")
        + MovementFilterRules::condition(query.filter) + QLatin1StringView(" AND (a.user_id = ?4 OR ?4 IS NULL)");
    const QString text = query.query.trimmed();
    if (!text.isEmpty())
        sql += QLatin1StringView(" AND (p.name LIKE ?1 OR c.name LIKE ?1 OR a.reason LIKE ?1)");
    SqlArgs args {QString(u'%' + text + u'%'), std::nullopt, std::nullopt, query.userId};
    if (query.from) {
        sql += QLatin1StringView(" AND a.created_at >= ?2");
        args[1] = *query.from;
    }
    if (query.to) {
        sql += QLatin1StringView(" AND a.created_at < ?3");
        args[2] = *query.to;
    }
    sql += QLatin1StringView(" ORDER BY a.created_at DESC, a.rowid DESC LIMIT 300");
    QStringList ids;
    db.query(sql, args, [&](const SqlRow& row) { ids << row.text(0); });
    return ids;
}

QStringList idsOf(const std::vector<MovementEntry>& list)
{
    QStringList ids;
    for (const MovementEntry& entry : list)
        ids << entry.log.id;
    return ids;
}

void BM_MovementsFiltered(benchmark::State& state)
{
    const QString path = benchFile(state.range(3)).path();
    KorvelDatabase database([&] { return path; });
    Repositories repositories(RepositoryContext {.database = database});
    AuditLogRepository& audit = repositories.auditLog();
    database.connection(); // Opened (pragmas, schema check) before timing, like the raw twin's handle.
    const MovementQuery query = queryOf(state);
    if (idsOf(audit.movements(query)) != plainList(database.connection(), query))
        return state.SkipWithError("the list differs from the plain statement's");
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<MovementEntry> list = audit.movements(query);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["index_MB"] = indexMegabytes(database.connection());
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

/** One statement of the movements list prepared on the twin's handle. */
class RawStatement
{
public:
    RawStatement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), -1, &_statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        for (int column = 0; column < sqlite3_column_count(_statement); ++column) {
            if (std::strcmp(sqlite3_column_name(_statement, column), "a.created_at") == 0)
                _createdAt = column;
        }
    }
    ~RawStatement() { sqlite3_finalize(_statement); }
    sqlite3_stmt* handle() const { return _statement; }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    /** Steps the statement with @p args, reads every column and gives each row's time and rowid. */
    std::vector<std::pair<qint64, qint64>> rows(const SqlArgs& args)
    {
        bindAll(_statement, args);
        std::vector<std::pair<qint64, qint64>> keys;
        qint64 bytes = 0;
        const int columns = sqlite3_column_count(_statement);
        while (sqlite3_step(_statement) == SQLITE_ROW) {
            keys.emplace_back(sqlite3_column_int64(_statement, _createdAt), sqlite3_column_int64(_statement, 0));
            for (int column = 1; column < columns; ++column)
                bytes += sqlite3_column_bytes(_statement, column);
        }
        benchmark::DoNotOptimize(bytes);
        sqlite3_reset(_statement);
        return keys;
    }

private:
    sqlite3_stmt* _statement = nullptr;
    int _createdAt = 0;
};

/** The rows of @p keys newest first, as the list sorts them. */
void sortNewestFirst(std::vector<std::pair<qint64, qint64>>& keys)
{
    std::ranges::sort(keys, std::greater<>());
}

void BM_MovementsFilteredRaw(benchmark::State& state)
{
    const MovementQuery query = queryOf(state);
    const QString path = benchFile(state.range(3)).path();
    // The twin runs the statements ours settles on, in the same steps; ours also pays for choosing them.
    MovementSearchPlan plan;
    {
        KorvelDatabase database([&] { return path; });
        Repositories repositories(RepositoryContext {.database = database});
        plan = repositories.auditLog().movementSearchPlan(query);
    }
    bench::RawDatabase raw(path);
    sqlite3* db = raw.handle();
    const bool dated = query.from || query.to;
    RawStatement walk(db, AuditLogRepository::movementsStatement(query, MovementSearchPath::walk));
    RawStatement index(db, AuditLogRepository::movementsStatement(query, MovementSearchPath::index));
    RawStatement indexByTime(db, AuditLogRepository::movementsStatement(query, MovementSearchPath::indexByTime));
    RawStatement newestRows(db, AuditLogRepository::newestRowsStatement());
    RawStatement fence(db, AuditTimeFence::olderRowsStatement());
    RawStatement newer(db, AuditTimeFence::newerRowsStatement());
    RawStatement newerBlocks(db, AuditTimeFence::newerBlocksStatement());
    const int limit = AuditLogRepository::ListLimit;
    using Keys = std::vector<std::pair<qint64, qint64>>;
    // Whether a row numbered @p lowest to @p highest is newer than @p at, as the fence tells it.
    const auto mayHoldNewerRows = [&](qint64 lowest, qint64 highest, qint64 at) {
        return highest - lowest >= AuditTimeFence::ShortRangeRows
            || newer.rows({lowest, highest, at}).front().second != 0;
    };
    // movements()'s read of the index from row @p lowest on, with the fence's second read.
    const auto readIndexed = [&](const QString& match, qint64 lowest) {
        Keys keys = index.rows(AuditLogRepository::movementsArguments(
            query, MovementSearchPath::index, {.match = match, .lowest = lowest, .limit = limit}));
        if (keys.size() < size_t(limit))
            return keys;
        const qint64 lowestRead = keys.back().second;
        sortNewestFirst(keys);
        const qint64 at = keys.back().first;
        const qint64 below = fence.rows({at}).front().second;
        if (below >= lowestRead)
            return keys;
        // The blocks that may hold newer rows, joined when adjacent (the statement gives each block's
        // rows as its second column, the time of none).
        std::vector<std::pair<qint64, qint64>> ranges;
        sqlite3_stmt* blocks = newerBlocks.handle();
        bindAll(blocks, {below, lowestRead - 1, at});
        while (sqlite3_step(blocks) == SQLITE_ROW) {
            const qint64 low = std::max(sqlite3_column_int64(blocks, 0), below);
            const qint64 high = std::min(sqlite3_column_int64(blocks, 1), lowestRead - 1);
            if (low > high)
                continue;
            if (!ranges.empty() && ranges.back().second + 1 >= low)
                ranges.back().second = high;
            else
                ranges.emplace_back(low, high);
        }
        sqlite3_reset(blocks);
        std::erase_if(ranges, [&](const auto& range) { return !mayHoldNewerRows(range.first, range.second, at); });
        if (ranges.size() > size_t(AuditLogRepository::MostNewerRanges))
            ranges = {{ranges.front().first, ranges.back().second}};
        for (const auto& [low, high] : ranges) {
            const Keys earlier = indexByTime.rows(AuditLogRepository::movementsArguments(
                query, MovementSearchPath::indexByTime, {.match = match, .lowest = low, .highest = high}));
            keys.insert(keys.end(), earlier.begin(), earlier.end());
        }
        sortNewestFirst(keys);
        keys.resize(std::min(keys.size(), size_t(limit)));
        return keys;
    };
    size_t count = 0;
    for (auto _ : state) {
        if (dated) {
            count = walk.rows(AuditLogRepository::movementsArguments(query, MovementSearchPath::walk, {})).size();
            continue;
        }
        if (plan.rowsOfFilter) {
            const Keys lowest = newestRows.rows({*plan.rowsOfFilter, AuditLogRepository::ShortTextRows - 1});
            const Keys keys = readIndexed(*plan.rowsOfFilter,
                                          lowest.empty() ? std::numeric_limits<qint64>::min() : lowest.front().second);
            if (lowest.empty() || keys.size() == size_t(limit)) {
                count = keys.size();
                continue;
            }
        }
        count = readIndexed(plan.match, std::numeric_limits<qint64>::min()).size();
    }
    state.counters["rows"] = double(count);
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
            // Each row on its own, as a write without a batch indexes it.
            if (reasonIndex) {
                reasonIndex->add();
                reasonIndex->write();
            }
        }
        raw.exec("COMMIT");
    }
    state.counters["per_write"] = benchmark::Counter(double(state.iterations() * WritesPerIteration),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    sqlite3_finalize(row);
}

/**
 * Every text under every filter on both files, each cashier with no text and with "venta" under "Todos"
 * and "Ventas", and today's list with no text and with "galletas".
 */
void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"text", "filter", "cashier", "rows", "today"})->Unit(benchmark::kMillisecond);
    for (const qint64 rows : {RowsPerYear, 5 * RowsPerYear}) {
        for (qint64 text = 0; text < qint64(searchTexts.size()); ++text) {
            for (qint64 filter = 0; filter < qint64(filters.size()); ++filter)
                benchmark->Args({text, filter, 0, rows, 0});
        }
        for (qint64 cashier = 1; cashier < qint64(cashiers.size()); ++cashier) {
            for (const qint64 text : {0, 1}) {
                for (const qint64 filter : {0, 1})
                    benchmark->Args({text, filter, cashier, rows, 0});
            }
        }
        benchmark->Args({0, 0, 0, rows, 1});
        benchmark->Args({5, 0, 0, rows, 1});
    }
}

} // namespace

BENCHMARK(BM_MovementsFiltered)->Apply(cases);
BENCHMARK(BM_MovementsFilteredRaw)->Apply(cases);
BENCHMARK(BM_AuditRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditRecordRaw)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KORVEL_BENCHMARK_MAIN()
