// The sales history's search as "Ver todas" leaves it (no day, the three registers, no payment type) through
// SalesRepository::search, against one hand-written statement that returns the same rows through the SQLite
// C API, on the same file: 100,000 sales over a year from three devices, three lines each, ten cashiers. The
// file lives in a temporary folder removed when the program ends.
#include "benchmark_main.h"
#include "core/catalog/without_accents.h"
#include "database/korvel_database.h"
#include "raw_database.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace korvel;

namespace {

constexpr int SaleCount = 100'000;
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

/** Writes the sales with prepared statements in one transaction: the schema comes from KorvelDatabase. */
void populate(const QString& path)
{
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
    const qint64 start = 1'735'711'200; // 1 January 2025
    const char* const payments[] = {"cash", "cash", "card", "mixed", "cash", "dollar"};
    for (int i = 0; i < SaleCount; ++i) {
        const QByteArray id = QStringLiteral("s-%1").arg(i).toUtf8();
        const int device = i % 3;
        bindText(sale, 1, id);
        bindText(sale, 2, (QLatin1Char('V') + QString::number(i / 3 + 1).rightJustified(6, QLatin1Char('0'))).toUtf8());
        bindText(sale, 3, QStringLiteral("u-%1").arg(i % CashierCount).toUtf8());
        bindText(sale, 4, devices[size_t(device)].toUtf8());
        sqlite3_bind_text(sale, 5, payments[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_int64(sale, 6, start + qint64(i) * YearSeconds / SaleCount);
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

/** The one file of the run, written on first use and removed with its folder at exit. */
const QString& benchFile()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        populate(dir->filePath(QStringLiteral("korvel_pos.sqlite")));
        return dir;
    }();
    static const QString path = folder->filePath(QStringLiteral("korvel_pos.sqlite"));
    return path;
}

SalesSearch allDays(const char* text)
{
    return {.deviceIds = devices, .query = QString::fromUtf8(text)};
}

void BM_SalesSearch(benchmark::State& state, const char* text)
{
    KorvelDatabase database([] { return benchFile(); });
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

void BM_SalesSearchRaw(benchmark::State& state, const char* text)
{
    bench::RawDatabase raw(benchFile());
    sqlite3* db = raw.handle();
    check(db,
          sqlite3_create_function_v2(db, "unaccented", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                     nullptr, &rawUnaccented, nullptr, nullptr, nullptr));
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v2(db, rawSearch, -1, &statement, nullptr));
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

} // namespace

BENCHMARK_CAPTURE(BM_SalesSearch, folio, "0012")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearch, product, "refresco 600")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearchRaw, folio, "0012")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesSearchRaw, product, "refresco 600")->Unit(benchmark::kMillisecond);

KORVEL_BENCHMARK_MAIN()
