// The sales history's search as "Ver todas" leaves it (no day, the three registers, no payment type) through
// SalesRepository::search, against one hand-written statement that returns the same rows through the SQLite
// C API, on the same file: 100,000 sales a year from three devices, three lines each, ten cashiers, over one
// year and over five. The whole page the screen shows (the sales, their article counts and their cashiers'
// names) is measured too, for the shortest terms, which keep all 500 candidates. Each file lives in a
// temporary folder removed when the program ends.
#include "benchmark_main.h"
#include "core/catalog/without_accents.h"
#include "database/korvel_database.h"
#include "modules/sales_history/application/sales_page.h"
#include "raw_database.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace korvel;

namespace {

const int SalesPerYear = bench::smokeSized(100'000, 1'000);
constexpr int LinesPerSale = 3;
constexpr int CashierCount = 10;
constexpr qint64 YearSeconds = 365LL * 86'400;
const std::vector<QString> devices = {QStringLiteral("KV-A"), QStringLiteral("KV-B"), QStringLiteral("KV-C")};
const char* const productNames[]
    = {"Refresco 600 ml cola", "Refresco 600 ml naranja", "Agua natural 1 l", "Jabón de tocador", "Arroz 1 kg",
       "Frijol negro 1 kg",    "Leche entera 1 l",        "Pan de caja",      "Huevo 12 piezas",  "Aceite 1 l",
       "Atún en agua",         "Papel higiénico 4 rollos"};

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("%s", sqlite3_errmsg(db));
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

/** Writes @p years of sales with prepared statements in one transaction: the schema comes from KorvelDatabase. */
void populate(const QString& path, int years)
{
    const int saleCount = SalesPerYear * years;
    {
        KorvelDatabase database([&] { return path; });
        database.connection().scalar(QStringLiteral("SELECT count(*) FROM sales"));
        database.close();
    }
    sqlite3* db = nullptr;
    check(db, sqlite3_open(path.toUtf8().constData(), &db));
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* user = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO users (id, name, pin_hash, role) VALUES (?, ?, 'x', 'cashier')", -1, &user,
                       nullptr);
    for (int i = 0; i < CashierCount; ++i) {
        bindText(user, 1, QStringLiteral("u-%1").arg(i).toUtf8());
        bindText(user, 2, QStringLiteral("Cajero %1").arg(QChar(u'A' + i)).toUtf8());
        check(db, sqlite3_step(user));
        sqlite3_reset(user);
    }
    sqlite3_finalize(user);

    sqlite3_stmt* sale = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, total_cents,"
                       " payment_type, created_at) VALUES (?, ?, 'r-1', ?, ?, 3000, 3000, ?, ?)",
                       -1, &sale, nullptr);
    sqlite3_stmt* item = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity,"
                       " unit_price_cents, subtotal_cents) VALUES (?, ?, ?, ?, 1, 1000, 1000)",
                       -1, &item, nullptr);
    const qint64 end = 1'767'247'200; // 1 January 2026
    const qint64 start = end - years * YearSeconds;
    const char* const payments[] = {"cash", "cash", "card", "mixed", "cash", "dollar"};
    for (int i = 0; i < saleCount; ++i) {
        const QByteArray id = QStringLiteral("s-%1").arg(i).toUtf8();
        const int device = i % 3;
        bindText(sale, 1, id);
        bindText(sale, 2, (QLatin1Char('V') + QString::number(i / 3 + 1).rightJustified(6, QLatin1Char('0'))).toUtf8());
        bindText(sale, 3, QStringLiteral("u-%1").arg(i % CashierCount).toUtf8());
        bindText(sale, 4, devices[size_t(device)].toUtf8());
        sqlite3_bind_text(sale, 5, payments[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_int64(sale, 6, start + qint64(i) * YearSeconds / SalesPerYear);
        check(db, sqlite3_step(sale));
        sqlite3_reset(sale);
        for (int line = 0; line < LinesPerSale; ++line) {
            const int product = (i * 7 + line * 5) % int(std::size(productNames));
            bindText(item, 1, id + '-' + QByteArray::number(line));
            bindText(item, 2, id);
            bindText(item, 3, QByteArray("p-") + QByteArray::number(product));
            sqlite3_bind_text(item, 4, productNames[product], -1, SQLITE_STATIC);
            check(db, sqlite3_step(item));
            sqlite3_reset(item);
        }
    }
    sqlite3_finalize(sale);
    sqlite3_finalize(item);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

/** The file of @p years of sales, written on first use and removed with its folder at exit. */
QString benchFile(int years)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& folder = folders[years];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        populate(folder->filePath(QStringLiteral("korvel_pos.sqlite")), years);
    }
    return folder->filePath(QStringLiteral("korvel_pos.sqlite"));
}

SalesSearch allDays(const char* text)
{
    return {.deviceIds = devices, .query = QString::fromUtf8(text)};
}

void BM_SalesSearch(benchmark::State& state, const char* text, int years)
{
    const QString file = benchFile(years);
    KorvelDatabase database([file] { return file; });
    Repositories repositories(RepositoryContext {.database = database});
    SalesRepository& sales = repositories.sales();
    sales.search(allDays(text)); // opens the connection outside the timing
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<Sale> found = sales.search(allDays(text));
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["rows"] = double(rows);
}

/** The screen's whole read: the search, then the article counts and the cashiers' names of what it found. */
void BM_SalesPage(benchmark::State& state, const char* text, int years)
{
    const QString file = benchFile(years);
    KorvelDatabase database([file] { return file; });
    Repositories repositories(RepositoryContext {.database = database});
    readSalesPage(repositories, allDays(text));
    size_t rows = 0;
    for (auto _ : state) {
        const SalesPage page = readSalesPage(repositories, allDays(text));
        rows = page.sales.size();
        benchmark::DoNotOptimize(page.articles.size());
    }
    state.counters["rows"] = double(rows);
}

// The raw twin: the newest 500 of the three devices, then the text, in one statement. Names are compared
// without their accents through the same folding as ours, registered as an SQL function of the handle.

constexpr const char* rawSearch
    = "WITH recent AS (SELECT rowid AS rid, * FROM sales WHERE device_id IN (?1, ?2, ?3)"
      " ORDER BY created_at DESC, rowid DESC LIMIT 500)"
      " SELECT * FROM recent r WHERE instr(lower(r.folio), lower(?4)) > 0"
      " OR r.user_id IN (SELECT id FROM users WHERE unaccented(name) LIKE ?5)"
      " OR EXISTS (SELECT 1 FROM sale_items i WHERE i.sale_id = r.id AND unaccented(i.product_name_snapshot) LIKE ?5)"
      " ORDER BY r.created_at DESC, r.rid DESC";

void rawUnaccented(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])),
                                           sqlite3_value_bytes(arguments[0]));
    const QByteArray folded = withoutAccents(text).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

/** Runs one of the raw twins' statements (@p sql) for @p text over the file of @p years. */
void runRaw(benchmark::State& state, const char* sql, const char* text, int years)
{
    bench::RawDatabase raw(benchFile(years));
    sqlite3* db = raw.handle();
    check(db,
          sqlite3_create_function_v2(db, "unaccented", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                     nullptr, &rawUnaccented, nullptr, nullptr, nullptr));
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    const QByteArray query = QByteArray(text).trimmed();
    const QByteArray pattern = '%' + withoutAccents(QString::fromUtf8(query)).toUtf8() + '%';
    size_t rows = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            bindText(statement, i + 1, devices[size_t(i)].toUtf8());
        bindText(statement, 4, query);
        bindText(statement, 5, pattern);
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Read every column, as the repository maps every column of a row.
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
            ++rows;
        }
        sqlite3_reset(statement);
    }
    state.counters["rows"] = double(rows);
    sqlite3_finalize(statement);
}

void BM_SalesSearchRaw(benchmark::State& state, const char* text, int years)
{
    runRaw(state, rawSearch, text, years);
}

// The raw twin of the whole page: the search's rows with their article counts and cashiers' names in one
// statement.
constexpr const char* rawPage
    = "WITH recent AS (SELECT rowid AS rid, * FROM sales WHERE device_id IN (?1, ?2, ?3)"
      " ORDER BY created_at DESC, rowid DESC LIMIT 500),"
      " found AS (SELECT * FROM recent r WHERE instr(lower(r.folio), lower(?4)) > 0"
      " OR r.user_id IN (SELECT id FROM users WHERE unaccented(name) LIKE ?5)"
      " OR EXISTS (SELECT 1 FROM sale_items i WHERE i.sale_id = r.id AND unaccented(i.product_name_snapshot) LIKE ?5))"
      " SELECT f.*, (SELECT total(quantity) FROM sale_items i WHERE i.sale_id = f.id), u.name"
      " FROM found f LEFT JOIN users u ON u.id = f.user_id ORDER BY f.created_at DESC, f.rid DESC";

void BM_SalesPageRaw(benchmark::State& state, const char* text, int years)
{
    runRaw(state, rawPage, text, years);
}

} // namespace

BENCHMARK_CAPTURE(BM_SalesSearch, folio_1y, "0012", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearch, product_1y, "refresco 600", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearchRaw, folio_1y, "0012", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearchRaw, product_1y, "refresco 600", 1)->Unit(benchmark::kMillisecond);
// The first, shortest keys keep every candidate: the page of 500 sales is what the screen waits for.
BENCHMARK_CAPTURE(BM_SalesPage, one_digit_1y, "1", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPage, one_letter_1y, "r", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPageRaw, one_digit_1y, "1", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPageRaw, one_letter_1y, "r", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPage, one_digit_5y, "1", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPage, one_letter_5y, "r", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPage, product_5y, "refresco 600", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPageRaw, one_digit_5y, "1", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPageRaw, one_letter_5y, "r", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesPageRaw, product_5y, "refresco 600", 5)->Unit(benchmark::kMillisecond);

KORVEL_BENCHMARK_MAIN()
