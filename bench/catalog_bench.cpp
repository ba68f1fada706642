// The scan and the search of the till on a catalogue of 50,000 products with 150,000 codes, against the
// same work done with the SQLite C API alone: the code lookup on idx_product_codes_code, and the LIKE
// queries over five tables that the in-memory search index replaces.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "raw_database.h"
#include "raw_product.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <optional>
#include <random>

using namespace korvel;
using namespace korvel::bench;

namespace {

// The raw and repository benchmarks share this size, and RandomCodes draws its product numbers
// from it, so filling and lookup stay in step.
const int ProductCount = bench::smokeSized(50'000, 500);
// codeOf() multiplies by this value, so k must stay below it or two products would share a code.
constexpr int CodesPerProduct = 3;

// Shop words: 40 articles × 25 qualities give 1,000 pairs, so a pair such as "leche entera" names
// about fifty products; brands and sizes make every name different.
constexpr std::array articles {"Leche",    "Jabón",      "Arroz",    "Frijol",      "Aceite",  "Azúcar", "Café",
                               "Galletas", "Pan",        "Refresco", "Agua",        "Jugo",    "Atún",   "Sardina",
                               "Chile",    "Salsa",      "Pasta",    "Sopa",        "Harina",  "Avena",  "Cereal",
                               "Yogur",    "Queso",      "Crema",    "Mantequilla", "Huevo",   "Jamón",  "Salchicha",
                               "Tortilla", "Detergente", "Cloro",    "Suavizante",  "Shampoo", "Papel",  "Servilletas",
                               "Pañales",  "Veladora",   "Cerillos", "Pilas",       "Foco"};
constexpr std::array qualities {"Entera",   "Light",   "Deslactosada", "Natural", "Integral",  "Blanco",  "Negro",
                                "Rojo",     "Picante", "Dulce",        "Clásico", "Familiar",  "Chico",   "Grande",
                                "Mediano",  "Fresco",  "Extra",        "Premium", "Económico", "Líquido", "En polvo",
                                "Original", "Suave",   "Fuerte",       "Casero"};
constexpr std::array brands {"La Vaquita", "Don Pepe",  "El Sol",     "Santa Clara", "Doña Mary", "La Costeña",
                             "Del Valle",  "Los Alpes", "San Marcos", "El Rancho",   "Mi Tierra", "La Huerta"};

// Pads the number to 12 digits to give an id of UUID length; product 7 ends in 000000000007. Being
// a pure function of the number, it needs no lookup table.
QString productId(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Numbers the codes consecutively across products and pads them to 13 digits in all. Product 2
// with k = 1 gives 2 * 3 + 1 = 7, so 7500000000007.
QString codeOf(int product, int k)
{
    return QStringLiteral("75%1").arg(product * CodesPerProduct + k, 11, 10, QLatin1Char('0'));
}

/** The catalogue, built once for every benchmark of the run. */
struct Catalogue
{
    // The order matters: the rows are committed first, then the raw connection opens the same file
    // and sees them, and last the search warm-up is timed. Doing the warm-up here keeps its cost
    // out of the measured loops.
    Catalogue()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , repositories(RepositoryContext {.database = database})
    {
        fill(database.connection());
        rawFile.emplace(database.connection().path());
        raw = rawFile->handle();
        QElapsedTimer timer;
        timer.start();
        repositories.products().warmUpSearch();
        indexBuildMs = double(timer.nsecsElapsed()) / 1e6;
    }

    // One transaction holds all the inserts, which avoids a commit for each row. Categories and
    // families go in before the products that refer to them.
    static void fill(SqlConnection& db)
    {
        db.transaction([&] {
            for (int c = 0; c < 30; ++c)
                db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES (?, ?)"),
                           {QStringLiteral("cat-%1").arg(c), QStringLiteral("Departamento %1").arg(c)});
            for (int f = 0; f < 200; ++f)
                db.execute(QStringLiteral("INSERT INTO families (id, name) VALUES (?, ?)"),
                           {QStringLiteral("fam-%1").arg(f), QStringLiteral("Familia %1").arg(f)});
            for (int i = 0; i < ProductCount; ++i) {
                const QString id = productId(i);
                // The quality advances once every 40 products, so all 1,000 pairs occur; stepping
                // it with i directly would give only 200. Product 41 becomes "Jabón Light La
                // Costeña 141 g": article 1, quality 41 / 40 = 1, brand 41 % 12 = 5, size 100 +
                // 41.
                const QString name = QString::fromUtf8(articles[i % articles.size()]) + QLatin1Char(' ')
                    + QString::fromUtf8(qualities[(i / articles.size()) % qualities.size()]) + QLatin1Char(' ')
                    + QString::fromUtf8(brands[i % brands.size()]) + QStringLiteral(" %1 g").arg(100 + i % 900);
                // Every tenth product has a family and the others store NULL, which is why the raw
                // search needs a LEFT JOIN to keep them.
                db.execute(QStringLiteral("INSERT INTO products (id, internal_code, name, brand, category_id,"
                                          " family_id, sale_price_cents, cost_price_cents, unit)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pieza')"),
                           {id, QStringLiteral("P%1").arg(i + 1, 5, 10, QLatin1Char('0')), name,
                            QString::fromUtf8(brands[i % brands.size()]), QStringLiteral("cat-%1").arg(i % 30),
                            i % 10 == 0 ? SqlValue(QStringLiteral("fam-%1").arg(i % 200)) : SqlValue(nullptr),
                            qint64(1000 + i % 5000), qint64(700 + i % 3000)});
                // The first code is the primary one and the other two are previous ones. The
                // active column is left to its default, and the raw queries depend on that default
                // being 1.
                for (int k = 0; k < CodesPerProduct; ++k)
                    db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type)"
                                              " VALUES (?, ?, ?, ?)"),
                               {QStringLiteral("%1-%2").arg(id).arg(k), id, codeOf(i, k),
                                k == 0 ? QStringLiteral("upc_primary") : QStringLiteral("upc_previous")});
                if (i % 10 == 0)
                    db.execute(QStringLiteral("INSERT INTO product_aliases (id, product_id, alias) VALUES (?, ?, ?)"),
                               {QStringLiteral("alias-%1").arg(i), id, QStringLiteral("Alias %1").arg(i)});
            }
        });
    }

    // Declared before the database because the path callback reads it. Members are destroyed in
    // reverse order, so both connections go before the folder and its files are removed.
    QTemporaryDir folder;
    KorvelDatabase database;
    Repositories repositories;
    // Optional because it can be opened only after the constructor body has filled the file.
    std::optional<bench::RawDatabase> rawFile;
    // Borrowed from rawFile, which must outlive every statement prepared on it.
    sqlite3* raw = nullptr;
    // Milliseconds spent in the one warm-up call, reported by BM_SearchTwoWords.
    double indexBuildMs = 0;
};

// Built on the first call. The benchmarks call it before their loops, so the long filling is not
// part of any measured iteration.
Catalogue& catalogue()
{
    static Catalogue instance;
    return instance;
}

void setCounters(benchmark::State& state)
{
    state.counters["products"] = ProductCount;
    state.counters["codes"] = ProductCount * CodesPerProduct;
}

/** Random existing codes, typed in lower or upper case alike (they are digits). */
class RandomCodes
{
public:
    QString next() { return codeOf(_product(_engine), _code(_engine)); }

private:
    // The fixed seed gives every new object the same sequence, so the repository and raw
    // benchmarks look up the same codes in the same order.
    std::mt19937 _engine {42};
    // Both bounds are inclusive, hence the - 1: the last product drawn is ProductCount - 1.
    std::uniform_int_distribution<int> _product {0, ProductCount - 1};
    std::uniform_int_distribution<int> _code {0, CodesPerProduct - 1};
};

// Making the code string is inside the timed loop here and in the raw twin, so it weighs on both
// sides alike.
void BM_FindByCode(benchmark::State& state)
{
    ProductRepository& products = catalogue().repositories.products();
    RandomCodes codes;
    for (auto _ : state) {
        std::optional<Product> found = products.findByCode(codes.next());
        // RandomCodes yields only codes that fill() inserted, so a miss is an error and not a
        // normal result.
        if (!found)
            state.SkipWithError("a code was not found");
        benchmark::DoNotOptimize(found);
    }
    setCounters(state);
}

void BM_FindByCodeRaw(benchmark::State& state)
{
    sqlite3* db = catalogue().raw;
    sqlite3_stmt* statement = nullptr;
    // Prepared once outside the loop, so the timing covers binding, stepping and reading but not
    // SQL parsing. The ordering makes the choice of product definite when a code matches more than
    // one.
    sqlite3_prepare_v2(db,
                       "SELECT p.* FROM product_codes c JOIN products p ON p.id = c.product_id"
                       " WHERE c.code = ?1 COLLATE NOCASE AND c.active = 1 AND p.archived = 0"
                       " ORDER BY p.created_at, p.id LIMIT 2",
                       -1, &statement, nullptr);
    RandomCodes codes;
    for (auto _ : state) {
        const QByteArray code = codes.next().toUtf8();
        sqlite3_bind_text(statement, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        std::optional<Product> found;
        // Steps until the rows run out, at most two because of the LIMIT, and keeps only the
        // first.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!found)
                found = rawProduct(statement);
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next iteration depends on this.
        sqlite3_reset(statement);
        if (!found)
            state.SkipWithError("a code was not found");
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(statement);
    setCounters(state);
}

// Lower case still matches the capitalised names in the raw LIKE, which by default folds ASCII
// letters only: the accented letters are already lower case on both sides. With the 500 products
// of the smoke pass no name holds "jabón líquido", whose first product is number 761, so an empty
// result is not treated as an error.
constexpr std::array twoWordSearches {"leche entera", "jabón líquido", "arroz integral", "café clásico"};

void BM_SearchTwoWords(benchmark::State& state)
{
    ProductRepository& products = catalogue().repositories.products();
    std::size_t turn = 0;
    std::size_t results = 0;
    for (auto _ : state) {
        // The phrases take turns, so after four searches the first comes round again; turn also
        // counts the searches for the average below.
        const std::vector<Product> found
            = products.search(QString::fromUtf8(twoWordSearches[turn++ % twoWordSearches.size()]));
        results += found.size();
        benchmark::DoNotOptimize(found);
    }
    setCounters(state);
    // Average number of products per search. The lower bound of 1 avoids dividing by zero when the
    // loop never ran.
    state.counters["results"] = double(results) / double(std::max<std::size_t>(1, turn));
    state.counters["index_build_ms"] = catalogue().indexBuildMs;
}

/** The main LIKE join and the code-prefix query, collecting product ids as the search does. */
void BM_SearchTwoWordsRaw(benchmark::State& state)
{
    sqlite3* db = catalogue().raw;
    sqlite3_stmt* main = nullptr;
    sqlite3_stmt* prefix = nullptr;
    // The leading % keeps LIKE from using an index. The joins return a product once per active
    // code, and the LIMIT counts those rows: fifty products named "leche entera" with three codes
    // each give 150 rows, still under 200.
    sqlite3_prepare_v2(db,
                       "SELECT p.id FROM products p LEFT JOIN product_aliases a ON a.product_id = p.id"
                       " LEFT JOIN product_codes c ON c.product_id = p.id AND c.active = 1"
                       " LEFT JOIN categories cat ON cat.id = p.category_id"
                       " LEFT JOIN families fam ON fam.id = p.family_id"
                       " WHERE p.archived = 0 AND (p.name LIKE ?1 OR p.short_name LIKE ?1 OR p.brand LIKE ?1"
                       " OR p.variant LIKE ?1 OR p.presentation_unit LIKE ?1 OR p.internal_code = ?2 COLLATE NOCASE"
                       " OR p.internal_code LIKE ?1 OR a.alias LIKE ?1 OR c.code = ?2 COLLATE NOCASE"
                       " OR c.code LIKE ?1 OR cat.name LIKE ?1 OR fam.name LIKE ?1) LIMIT 200",
                       -1, &main, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT p.id FROM products p JOIN product_codes c ON c.product_id = p.id AND c.active = 1"
                       " WHERE p.archived = 0 AND (c.code = ?2 COLLATE NOCASE OR c.code LIKE ?3"
                       " OR p.internal_code = ?2 COLLATE NOCASE OR p.internal_code LIKE ?3) LIMIT 50",
                       -1, &prefix, nullptr);
    std::size_t turn = 0;
    for (auto _ : state) {
        const QByteArray text = QByteArray(twoWordSearches[turn++ % twoWordSearches.size()]);
        const QByteArray contains = '%' + text + '%';
        const QByteArray startsWith = text + '%';
        QStringList ids;
        // Runs the code-prefix query first, then the main one. Their ids go into one list without
        // removing duplicates.
        for (sqlite3_stmt* statement : {prefix, main}) {
            // The prefix query does not read ?1, but its use of ?3 gives it parameters 1 to 3, so
            // this binding is valid for both. The main query has only two, hence the condition on
            // the third.
            sqlite3_bind_text(statement, 1, contains.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, text.constData(), -1, SQLITE_TRANSIENT);
            if (statement == prefix)
                sqlite3_bind_text(statement, 3, startsWith.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(statement) == SQLITE_ROW)
                ids.append(*rawText(statement, 0));
            sqlite3_reset(statement);
        }
        benchmark::DoNotOptimize(ids);
    }
    // Both statements must be finalized before the shared raw connection can close completely.
    sqlite3_finalize(main);
    sqlite3_finalize(prefix);
    setCounters(state);
}

} // namespace

BENCHMARK(BM_FindByCode)->Repetitions(bench::smokeSized(5, 1))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindByCodeRaw)->Repetitions(bench::smokeSized(5, 1))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchTwoWords)->Repetitions(bench::smokeSized(5, 1))->Unit(benchmark::kMillisecond);
// Four iterations run each of the four phrases once per repetition, since turn restarts at 0.
// Fixing the number also stops the library from choosing a longer run for this slow query.
BENCHMARK(BM_SearchTwoWordsRaw)
    ->Repetitions(bench::smokeSized(5, 1))
    ->Iterations(bench::smokeSized(4, 1))
    ->Unit(benchmark::kMillisecond);

// Defines main, so it has to stand outside the unnamed namespace.
KORVEL_BENCHMARK_MAIN()
