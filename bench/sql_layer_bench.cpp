// Our SQL layer against the raw SQLite C API on identical files: 10,000 products inserted in one
// transaction, then read back one by one by id. Both sides keep the same indexes on products and build
// the same Product values.
#include "benchmark_main.h"
#include "database/index_decl.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"
#include "raw_database.h"
#include "raw_product.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace korvel;
using namespace korvel::bench;

namespace {

// Rows per batch, shared by all four benchmarks: one iteration inserts or reads this many
// products, so the reported times are per batch, not per row.
const int ProductCount = bench::smokeSized(10'000, 200);

// Pads the number to twelve decimal digits, so 42 gives 00000000-0000-4000-8000-000000000042. Ids
// in this range are distinct and sort as text in insertion order.
QString productId(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Depends on the index alone, so both sides store equal rows: 7 gives code P00007, name "Producto
// 7", price 1007 and cost 707.
ProductsCompanion sampleProduct(int i)
{
    auto product = ProductsCompanion::insert(productId(i), QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                             QStringLiteral("Producto %1").arg(i), 1000 + i);
    // rawInsert calls value() on these three as well, so they must stay set here.
    product.brand = QStringLiteral("Marca");
    product.costPriceCents = 700 + i;
    product.unit = QStringLiteral("pieza");
    return product;
}

/** A raw file holding the products table with the indexes our schema keeps on it, opened as ours is. */
struct RawProductsFile
{
    explicit RawProductsFile(const QString& path)
        : file(path)
        , db(file.handle())
    {
        file.exec(createTableStatement(ProductsTable::declaration()).toUtf8().constData());
        // The table has to exist before its indexes. Those of other tables are skipped, as their
        // tables are not created in this file.
        for (const IndexDecl* index : KorvelDatabase::declaredIndexes()) {
            if (index->table() == ProductsTable::declaration().name())
                file.exec(index->createStatement().toUtf8().constData());
        }
    }
    // Must stay declared before db: members are initialised in declaration order, and db takes its
    // handle from this one.
    RawDatabase file;
    sqlite3* db;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which is needed because
// the UTF-8 buffer dies with this function. The length is in bytes, not characters, and index
// counts from 1.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void rawInsert(RawProductsFile& raw)
{
    // One transaction around the whole batch, as in layerInsert; without it each insert would
    // commit on its own and the commits would dominate the time.
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Prepared once for all rows. The column order must match bind positions 1 to 7 below.
    sqlite3_prepare_v2(
        raw.db,
        "INSERT INTO \"products\" (\"id\", \"internal_code\", \"name\", \"brand\", \"sale_price_cents\", "
        "\"cost_price_cents\", \"unit\") VALUES (?, ?, ?, ?, ?, ?, ?)",
        -1, &statement, nullptr);
    for (int i = 0; i < ProductCount; ++i) {
        const ProductsCompanion product = sampleProduct(i);
        bindText(statement, 1, product.id.value());
        bindText(statement, 2, product.internalCode.value());
        bindText(statement, 3, product.name.value());
        bindText(statement, 4, product.brand.value());
        sqlite3_bind_int64(statement, 5, product.salePriceCents.value());
        sqlite3_bind_int64(statement, 6, product.costPriceCents.value());
        bindText(statement, 7, product.unit.value());
        sqlite3_step(statement);
        // A stepped statement must be reset before it accepts new bindings. Reset keeps the old
        // values, so every parameter is bound again for each row.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

void layerInsert(SqlConnection& db, const ProductsTable& products)
{
    db.transaction([&] {
        for (int i = 0; i < ProductCount; ++i)
            db.insert(products, sampleProduct(i));
    });
}

void BM_InsertRaw(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        {
            RawProductsFile raw(folder.filePath(QStringLiteral("raw.sqlite")));
            state.ResumeTiming();
            rawInsert(raw);
            // Paused before the scope closes, so that destroying raw is not timed; the scope also
            // ends it before its folder goes.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_InsertLayer(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        {
            KorvelDatabase database([&] { return folder.filePath(QStringLiteral("layer.sqlite")); });
            // Fetched while the timer is paused, leaving only the inserts in the timed stretch.
            SqlConnection& db = database.connection();
            state.ResumeTiming();
            layerInsert(db, database.products());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_ReadByIdRaw(benchmark::State& state)
{
    QTemporaryDir folder;
    RawProductsFile raw(folder.filePath(QStringLiteral("raw.sqlite")));
    // Filled before the state loop, so the inserts do not count towards the read time.
    rawInsert(raw);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db, "SELECT * FROM products WHERE id = ?", -1, &statement, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < ProductCount; ++i) {
            bindText(statement, 1, productId(i));
            // The row is read into a Product before the reset below, which ends access to its
            // columns. DoNotOptimize keeps the compiler from dropping the unused result.
            if (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(rawProduct(statement));
            sqlite3_reset(statement);
        }
    }
    sqlite3_finalize(statement);
}

void BM_ReadByIdLayer(benchmark::State& state)
{
    QTemporaryDir folder;
    KorvelDatabase database([&] { return folder.filePath(QStringLiteral("layer.sqlite")); });
    SqlConnection& db = database.connection();
    layerInsert(db, database.products());
    // Same query text as the raw side, built once outside the loop.
    const QString sql = QStringLiteral("SELECT * FROM products WHERE id = ?");
    for (auto _ : state) {
        for (int i = 0; i < ProductCount; ++i)
            benchmark::DoNotOptimize(db.selectOne<ProductsTable>(sql, {productId(i)}));
    }
}

} // namespace

BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByIdRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByIdLayer)->Unit(benchmark::kMillisecond);

KORVEL_BENCHMARK_MAIN()
