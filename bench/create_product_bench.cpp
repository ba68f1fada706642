// "Crear (F5)" on a shop of real size: ProductRepository::create (the next internal code, the row, its
// stock row and its audit row) against its raw twin on the same file, the next-code statement and the
// product's insert through the C API. The shop is a private copy of the generated file of the shop folder
// named by KORVEL_SHOP; every product made is removed again with the timing paused.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "raw_database.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

void BM_CreateProduct(benchmark::State& state)
{
    if (bench::generatedShopCopy().isEmpty())
        return state.SkipWithError("no shop file");
    KorvelDatabase database([] { return bench::generatedShopCopy(); });
    Repositories repositories(
        RepositoryContext {.database = database, .acting = {QStringLiteral("bench"), QStringLiteral("KV-BENCH")}});
    SqlConnection& db = database.connection();
    for (auto _ : state) {
        const Product made = repositories.products().create(
            {.name = QStringLiteral("Producto nuevo"), .salePriceCents = 1500, .unit = QStringLiteral("pieza")});
        state.PauseTiming();
        db.execute(QStringLiteral("DELETE FROM audit_logs WHERE entity_id = ?"), {made.id});
        db.execute(QStringLiteral("DELETE FROM product_stock WHERE product_id = ?"), {made.id});
        db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {made.id});
        state.ResumeTiming();
    }
    database.close();
}

void BM_CreateProductRaw(benchmark::State& state)
{
    if (bench::generatedShopCopy().isEmpty())
        return state.SkipWithError("no shop file");
    {
        // Our side's first open adds the index the next-code statement reads.
        KorvelDatabase database([] { return bench::generatedShopCopy(); });
        database.connection();
        database.close();
    }
    bench::RawDatabase raw(bench::generatedShopCopy());
    const QByteArray next = "SELECT max(" + QByteArray(KorvelDatabase::internalCodeNumberSql) + ") FROM products";
    sqlite3_stmt* nextCode = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw.handle(), next.constData(), -1, &nextCode, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES ('bench-raw', "
                       "printf('P%05d', ?), 'Producto nuevo', 1500)",
                       -1, &insert, nullptr);
    for (auto _ : state) {
        raw.exec("BEGIN");
        sqlite3_step(nextCode);
        const sqlite3_int64 number = sqlite3_column_int64(nextCode, 0) + 1;
        sqlite3_reset(nextCode);
        sqlite3_bind_int64(insert, 1, number);
        const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        raw.exec("COMMIT");
        if (!inserted) {
            state.SkipWithError("the insert failed");
            break;
        }
        state.PauseTiming();
        raw.exec("DELETE FROM products WHERE id = 'bench-raw'");
        state.ResumeTiming();
    }
    sqlite3_finalize(nextCode);
    sqlite3_finalize(insert);
}

} // namespace

BENCHMARK(BM_CreateProduct)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(20, 1))
    ->Repetitions(bench::smokeSized(3, 1));
BENCHMARK(BM_CreateProductRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(20, 1))
    ->Repetitions(bench::smokeSized(3, 1));

KORVEL_BENCHMARK_MAIN()
