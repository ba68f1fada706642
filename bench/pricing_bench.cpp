// The mass margin update over a whole catalogue through our layer, against the same writes through
// the SQLite C API. The file holds 50,000 products, each with a purchase price and a sale price equal to
// it, and 200,000 earlier audit rows; under a 30 % gross margin with rounding off every price changes,
// so one apply is 50,000 price updates and 50,000 audit rows in one transaction. Each iteration starts
// from a fresh copy of the file, made outside the timed part. The twin writes the movements search index
// rows as ours does, or none (index=0): the difference is the index's share of the update.
#include "benchmark_main.h"
#include "core/catalog/decimal_text.h"
#include "database/korvel_database.h"
#include "korvel_register_shared/money.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_reason_index.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <sqlite3.h>

using namespace korvel;

namespace {

const qint64 ProductCount = bench::smokeSized<qint64>(50'000, 500);
// Both pairs of sizes give four earlier audit rows to each product: 200,000 over 50,000, or 2,000
// over 500.
const qint64 AuditRowCount = bench::smokeSized<qint64>(200'000, 2'000);
// Shared by both benchmarks, so the two compute from the same percentage; the twin also writes it
// into its reason text.
constexpr double MarginPercent = 30.0;
const AutoRoundingConfig roundingOff {false, false};

// Fills the empty database with set-based inserts, the row numbers coming from a recursive query
// that counts from 0 to ?1 - 1. The ids are built from those numbers, so the audit rows can name
// their products without a lookup.
void populate(SqlConnection& db)
{
    db.transaction([&] {
        // Costs from $1.00 to $50.99; the sale price equals the cost, so a 30 % margin changes every one.
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
                                  " INSERT INTO products (id, internal_code, name, sale_price_cents, cost_price_cents)"
                                  " SELECT printf('p-%06d', i), printf('P%06d', i), 'Producto ' || i,"
                                  " 100 + i % 5000, 100 + i % 5000 FROM n"),
                   {ProductCount});
        // The product number is i % ?2, so with 50,000 products audit row 50,000 belongs to
        // p-000000 again. The times are one second apart and end just before now: of 200,000 rows,
        // row 0 is 200,000 seconds old and the last row 1 second old.
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
                                  " INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value,"
                                  " new_value, user_id, device_id, reason, created_at)"
                                  " SELECT printf('log-%08d', i), 'product', printf('p-%06d', i % ?2),"
                                  " 'salePriceCents', '100', '120', 'u-owner', 'caja-1', 'Precio anterior',"
                                  " ?3 - ?1 + i FROM n"),
                   {AuditRowCount, ProductCount, QDateTime::currentSecsSinceEpoch()});
        // This is the id that setActing() gets in one benchmark and that the twin's audit insert
        // holds as a literal.
        db.execute(QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('u-owner', 'Dueño', 'x',"
                                  " 'owner')"));
    });
}

const bench::PopulatedDatabaseFile& benchFile()
{
    // A function's static is built on the first call, so the file is filled when the first
    // FileCopy asks for its path and is then shared by both benchmarks. It lives until the program
    // ends.
    static const bench::PopulatedDatabaseFile file(populate);
    return file;
}

/** A fresh copy of the prepared file in its own folder, gone with the object. */
class FileCopy
{
public:
    // The folder is a member and so exists before this body runs. QFile::copy() does not
    // overwrite, which a new folder for each object makes irrelevant.
    FileCopy() { QFile::copy(benchFile().path(), path()); }
    QString path() const { return _folder.filePath(QStringLiteral("copia.sqlite")); }

private:
    QTemporaryDir _folder;
};

void BM_ApplyMargin50k(benchmark::State& state)
{
    int written = 0;
    for (auto _ : state) {
        // The reported time is the one given to SetIterationTime(); pausing also keeps the
        // preparation out of the benchmark's CPU time.
        state.PauseTiming();
        // Declared before the database, which asks it for the path and is destroyed first, so the
        // folder goes away last.
        FileCopy copy;
        KorvelDatabase database([&copy] { return copy.path(); });
        Repositories repositories(RepositoryContext {.database = database});
        repositories.setActing({QStringLiteral("u-owner"), QStringLiteral("caja-1")});
        // Read before the clock starts, so the measured part takes the products as given. The twin
        // collects its list before its clock too.
        const std::vector<Product> products = repositories.products().getMatching();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // The margin function ignores its argument and answers 30 for whatever it is asked.
        written = repositories.products().applyMarginToProducts(
            [](qint64) { return MarginPercent; }, PricingMethod::GrossMargin, products, std::nullopt, roundingOff);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        // Closing comes after the end time was taken, so its cost is not part of the result.
        database.close();
        state.ResumeTiming();
    }
    state.counters["written"] = double(written);
}

/** One product as the raw twin reads it before the timed part. */
struct RawPrice
{
    // Kept as the UTF-8 bytes SQLite gave, so it can be bound again without a conversion.
    QByteArray id;
    // Both amounts are whole cents.
    qint64 cost;
    qint64 sale;
};

// One test serves all the calls below: prepare and exec succeed with SQLITE_OK, a step with
// SQLITE_DONE or SQLITE_ROW. Anything else throws with the message of the handle, so db must be
// the one the call ran on.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_ApplyMargin50kRaw(benchmark::State& state)
{
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FileCopy copy;
        // RawDatabase cannot be copied, so it is built in place; the optional lets it be ended by
        // hand inside the paused part.
        std::optional<bench::RawDatabase> raw(std::in_place, copy.path());
        sqlite3* db = raw->handle();
        std::vector<RawPrice> products;
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, cost_price_cents, sale_price_cents FROM products WHERE archived = 0"
                           " ORDER BY name",
                           -1, &read, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW)
            products.push_back({QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))),
                                sqlite3_column_int64(read, 1), sqlite3_column_int64(read, 2)});
        // The rows are held in the vector by now, so the read is finished before the write
        // transaction begins.
        sqlite3_finalize(read);
        state.ResumeTiming();

        // The clock covers preparing the statements, the whole transaction and finalizing the two
        // writes, not just the row loop.
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* update = nullptr;
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db, "UPDATE products SET sale_price_cents = ?1, updated_at = ?2 WHERE id = ?3", -1,
                                 &update, nullptr),
              db);
        // Six values vary and are bound; the rest are literals. A price change is no stock
        // movement, so the movement, source and cost columns stay NULL.
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value,"
                                 " new_value, user_id, device_id, reason, movement_type, related_product_id,"
                                 " source_type, source_id, source_folio, unit_snapshot, cost_before_cents,"
                                 " cost_applied_cents, cost_after_cents, reversed_log_id, automatic, created_at)"
                                 " VALUES (?1, 'product', ?2, 'salePriceCents', ?3, ?4, 'u-owner', 'caja-1', ?5,"
                                 " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, ?6)",
                                 -1, &insert, nullptr),
              db);
        // Stays empty for index=0, which skips the index work below. For index=1 its statements
        // are prepared here, inside the measured time.
        std::optional<bench::RawReasonIndex> reasonIndex;
        if (state.range(0) != 0)
            reasonIndex.emplace(db);
        const QString reasonText = QStringLiteral("Actualización de precios: margen bruto sobre venta ")
            + Money::formatPercent(MarginPercent);
        // Converted once for all rows and declared outside the loop, because its bytes are bound
        // without a copy.
        const QByteArray reason = reasonText.toUtf8();
        // Starts again in each iteration, so the counter shows the rows of one update and not a
        // sum.
        written = 0;
        // Without an open transaction each update and insert would commit on its own, and the run
        // would measure commits instead of writes.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (const RawPrice& product : products) {
            const qint64 price
                = Money::suggestedPriceForMargin(product.cost, PricingMethod::GrossMargin, MarginPercent);
            // A price that stays the same gets neither an update nor an audit row, so the count is
            // of changes, not of products read.
            if (price == product.sale)
                continue;
            // Taken once per product, so the product's updated_at and its audit row's created_at
            // agree.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            sqlite3_bind_int64(update, 1, price);
            sqlite3_bind_int64(update, 2, now);
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the bytes must
            // live until the step is done. The ids live in the vector, the other buffers until the
            // end of this pass, and the next pass binds new ones before it steps.
            sqlite3_bind_text(update, 3, product.id.constData(), int(product.id.size()), SQLITE_STATIC);
            check(sqlite3_step(update), db);
            // A reset makes the statement ready to run again but keeps its bindings; the next pass
            // replaces them all.
            sqlite3_reset(update);
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            const QByteArray oldValue = QByteArray::number(product.sale);
            const QByteArray newValue = QByteArray::number(price);
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, product.id.constData(), int(product.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, oldValue.constData(), int(oldValue.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, newValue.constData(), int(newValue.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, reason.constData(), int(reason.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 6, now);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
            // Must directly follow the insert: add() asks the handle for its last inserted rowid,
            // and another insert in between would change the answer.
            if (reasonIndex)
                reasonIndex->add();
            ++written;
        }
        // Runs before the commit, so the index rows and the audit rows they describe are stored
        // together.
        if (reasonIndex)
            reasonIndex->write();
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    // A count that differs from the other benchmark's would mean the two did not do the same work.
    state.counters["written"] = double(written);
}

} // namespace

// UseManualTime() makes the library report the seconds set in the loop. The iteration count is
// fixed at 1, so the library does not choose its own and repeat the costly preparation.
BENCHMARK(BM_ApplyMargin50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::smokeSized(1, 1));
// Registers two runs, index:0 and index:1, whose argument the function reads through
// state.range(0).
BENCHMARK(BM_ApplyMargin50kRaw)
    ->ArgName("index")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench::smokeSized(1, 1));
KORVEL_BENCHMARK_MAIN()
