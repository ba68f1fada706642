// "Importar catálogo" of 50,000 products into an empty installation, as the screen runs it (each chunk of
// 1,000 lines one task on the database worker, 2 ms on the event loop after each), against its twin
// through the SQLite C API: the same rows (products, codes, sale modes, categories, families, stock,
// stock and summary audit rows with their reason index rows) in 1,000-row transactions, the text parsed
// by a plain splitter, with the pragmas our connection opens with and the settings an import writes with
// (BulkWriteTuning), put back with a checkpoint at the end. Each iteration starts from a copy of the same
// empty database file, made with the timing paused.
//
// Also: reading two hostile .xlsx workbooks (built with the tests' workbook writer) as the spreadsheet import
// reads them, to keep their time and memory in view.
#include "benchmark_main.h"
#include "core/catalog/decimal_text.h"
#include "core/catalog/xlsx_reader.h"
#include "korvel_core_sql/database_worker.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_reason_index.h"
#include "repositories/catalog_import_runner.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/repositories.h"
#include "repositories/spreadsheet_xlsx_import.h"
#include "repositories/test_workbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <optional>
#include <sqlite3.h>

using namespace korvel;
using namespace korvel::bench;

namespace {

// The benchmarks keep "50k" in their names whichever of the two sizes smokeSized picks. Both
// import benchmarks fail unless exactly this many products come out, so the generated text and the
// check have to share this constant.
const int ProductCount = bench::smokeSized(50'000, 500);
// Product i goes to category i % 40, so the first 40 products already name every category and
// later rows find them existing.
constexpr int CategoryCount = 40;
// Sets the transaction size of the raw twin only; it has to match the chunk of the application's
// import for the two sides to commit equally often.
constexpr int ChunkLines = 1000;

/** The export of a shop of 50,000 products: one or two codes each, some families, stock, sale modes. */
QString configurationText()
{
    // Built once, on the first call, and kept for the whole run, so both benchmarks import the
    // same text. The source database lives in a temporary folder that disappears when the lambda
    // returns; only the string survives.
    static const QString text = [] {
        QTemporaryDir folder;
        KorvelDatabase database([&] { return folder.filePath(QStringLiteral("origen.sqlite")); });
        SqlConnection& db = database.connection();
        // One transaction for the whole shop spares a commit per row. Categories come before
        // families and families before products, because each row names the ids of the earlier
        // ones.
        db.transaction([&] {
            for (int c = 0; c < CategoryCount; ++c)
                db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES (?, ?)"),
                           {QStringLiteral("cat-%1").arg(c), QStringLiteral("Departamento %1").arg(c)});
            // Only products with i % 8 == 0 have a family, fam-(i % 300). That remainder is a
            // multiple of 4, so of these 300 families 75 are in use with 50,000 products, and the
            // twin creates just those 75.
            for (int f = 0; f < 300; ++f)
                db.execute(QStringLiteral("INSERT INTO families (id, name, category_id) VALUES (?, ?, ?)"),
                           {QStringLiteral("fam-%1").arg(f), QStringLiteral("Familia %1").arg(f),
                            QStringLiteral("cat-%1").arg(f % CategoryCount)});
            // Product 120 takes every optional branch: code P00121, category cat-0, family
            // fam-120, price 1120 cents, cost 820, minimum stock 2.0, main code 7500000000120,
            // second code I-120, stock 1 and a package at 5020 cents. Product 121 takes none of
            // them: no family, no minimum stock, one code and no sale mode.
            for (int i = 0; i < ProductCount; ++i) {
                const QString id = QStringLiteral("p%1").arg(i);
                // The name contains a comma on purpose of the format: its cell has to be quoted in
                // the export, so both parsers go through their quoted path on every row.
                db.execute(
                    QStringLiteral("INSERT INTO products (id, internal_code, name, brand, category_id, family_id,"
                                   " sale_price_cents, cost_price_cents, unit, min_stock_quantity)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pieza', ?)"),
                    {id, QStringLiteral("P%1").arg(i + 1, 5, 10, QLatin1Char('0')),
                     QStringLiteral("Producto de prueba %1, tamaño %2 g").arg(i).arg(100 + i % 900),
                     QStringLiteral("Marca %1").arg(i % 60), QStringLiteral("cat-%1").arg(i % CategoryCount),
                     i % 8 == 0 ? SqlValue(QStringLiteral("fam-%1").arg(i % 300)) : SqlValue(nullptr),
                     qint64(1000 + i % 5000), qint64(700 + i % 3000), i % 3 == 0 ? SqlValue(2.0) : SqlValue()});
                db.execute(
                    QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("c%1").arg(i), id, QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0')),
                     QStringLiteral("upc_primary")});
                if (i % 2 == 0)
                    db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type)"
                                              " VALUES (?, ?, ?, ?)"),
                               {QStringLiteral("d%1").arg(i), id, QStringLiteral("I-%1").arg(i),
                                QStringLiteral("upc_previous")});
                db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                           {QStringLiteral("s%1").arg(i), id, double(1 + i % 40)});
                if (i % 10 == 0)
                    db.execute(QStringLiteral("INSERT INTO sale_modes (id, product_id, mode_type, label,"
                                              " preset_quantity, preset_price_cents, sort_order)"
                                              " VALUES (?, ?, 'preset', 'Paquete', 6.0, ?, 1)"),
                               {QStringLiteral("m%1").arg(i), id, qint64(5000 + i % 100)});
            }
        });
        // The text comes from the application's own export, so its columns and JSON cells are the
        // ones an import receives. The database is closed before the lambda returns, because the
        // folder with its file is removed then.
        Repositories repositories(RepositoryContext {.database = database});
        QString csv = repositories.catalogTransfer().buildConfigurationCsv();
        database.close();
        return csv;
    }();
    return text;
}

/** An empty database of the current schema, copied for each iteration. */
const PopulatedDatabaseFile& emptyTemplate()
{
    // Nothing is added to the schema. The file is made on the first call, which comes from
    // freshCopy while the timing is paused, and stays until the process ends.
    static const PopulatedDatabaseFile file([](SqlConnection&) {});
    return file;
}

// QFile::copy does not overwrite an existing file, so the iteration number gives each copy a name
// of its own. The caller removes the copy when its iteration is over.
QString freshCopy(const QTemporaryDir& folder, int iteration)
{
    const QString path = folder.filePath(QStringLiteral("copia_%1.sqlite").arg(iteration));
    QFile::copy(emptyTemplate().path(), path);
    return path;
}

void BM_ImportConfigurationCsv50k(benchmark::State& state)
{
    // Fetched before the loop, so generating the shop is outside the timing for whichever import
    // benchmark runs first.
    const QString text = configurationText();
    QTemporaryDir folder;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCopy(folder, iteration++);
        auto database = std::make_unique<KorvelDatabase>([path] { return path; });
        DatabaseWorker worker;
        Repositories repositories(RepositoryContext {.database = *database});
        ReadPool reads(worker, *database);
        RepositoryRunner runner(worker, reads, repositories);
        // The listener keeps a reference to the worker, which is declared after the database and
        // so destroyed before it. The database is therefore closed within worker.stop(), while the
        // worker still exists.
        database->setChangeListener([&worker](const TableChanges& changes) { worker.publish(changes); });
        // Opens the connection ahead of the clock and waits for it, as the twin opens its handle
        // during its own pause. Without this the first task of the import would also pay for
        // opening the file.
        runner.run([](Repositories& r) { r.database().connection(); }).future().waitForFinished();
        QObject receiver;
        std::optional<CatalogImportResult> result;
        std::optional<QString> failure;
        state.ResumeTiming();

        QEventLoop loop;
        // Parsing is part of the measured time here, as plainSplit is in the twin. One of the two
        // callbacks ends the loop. A quit() before exec() has no effect, so the runner has to
        // report from the running event loop and not from inside start().
        CatalogImportRunner::start(
            runner, &receiver,
            [text](Repositories& r) { return r.catalogTransfer().prepareConfigurationCsvContent(text); },
            [&](const CatalogImportResult& value) {
                result = value;
                loop.quit();
            },
            [&](const KorvelError& error) {
                failure = error.message();
                loop.quit();
            });
        loop.exec();

        // The objects of this iteration are destroyed after ResumeTiming, so stopping the reads
        // and the worker and closing the file are done by hand here, off the clock. The file is
        // removed only once the database is closed.
        state.PauseTiming();
        reads.stop();
        worker.stop([&] { database->close(); });
        QFile::remove(path);
        // The loop ends through one callback, so without a failure the result is set; testing the
        // failure first keeps an empty result from being read. A partial import is an error too,
        // since its time would look better than a full one.
        if (failure || result->created != ProductCount) {
            const QString why
                = failure ? *failure : QStringLiteral("%1 of %2 created").arg(result->created).arg(ProductCount);
            state.SkipWithError(("the import did not create every product: " + why.toStdString()).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["products"] = ProductCount;
}

/** Splits one text into records of cells: commas and line feeds outside double quotes. */
std::vector<QStringList> plainSplit(const QString& text)
{
    // A record is stored when its line feed arrives, so the text has to end with one. A line feed
    // or comma inside quotes stays in the cell, and a carriage return is kept like any other
    // character.
    std::vector<QStringList> records;
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted cell stand for one, and the second is skipped. The JSON
            // cells depend on it: "[{""tipo"":""preset""}]" becomes [{"tipo":"preset"}].
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells.append(cell);
            cell.clear();
        } else if (c == u'\n') {
            cells.append(cell);
            cell.clear();
            records.push_back(cells);
            cells.clear();
        } else {
            cell += c;
        }
    }
    return records;
}

/** A prepared statement of the twin, bound by position. */
class Statement
{
public:
    // Each statement is prepared once and run up to thousands of times; the persistent flag tells
    // SQLite that it will be kept for long. The object owns the statement and finalizes it, so it
    // has to go before the connection closes.
    Statement(sqlite3* db, const char* sql)
    {
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &_s, nullptr);
    }
    ~Statement() { sqlite3_finalize(_s); }
    Statement& text(int i, const QString& value)
    {
        // The UTF-8 bytes are gone when this method returns, while the statement runs later.
        // SQLITE_TRANSIENT makes SQLite take its own copy; SQLITE_STATIC would leave it with a
        // dangling pointer.
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(_s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // An absent brand or family is stored as NULL, not as an empty text, which for a family would
    // be an id that no row has.
    Statement& optionalText(int i, const QString& value) { return value.isEmpty() ? null(i) : text(i, value); }
    Statement& integer(int i, qint64 value)
    {
        sqlite3_bind_int64(_s, i, value);
        return *this;
    }
    Statement& real(int i, double value)
    {
        sqlite3_bind_double(_s, i, value);
        return *this;
    }
    Statement& null(int i)
    {
        sqlite3_bind_null(_s, i);
        return *this;
    }
    bool run()
    {
        // The reset has to come before the next binding, as SQLite refuses to bind to a statement
        // that is still being stepped. Clearing makes a parameter that is not bound again NULL
        // instead of the previous row's value.
        const bool ok = sqlite3_step(_s) == SQLITE_DONE;
        sqlite3_reset(_s);
        sqlite3_clear_bindings(_s);
        return ok;
    }

private:
    sqlite3_stmt* _s = nullptr;
};

qint64 cents(const QString& pesos)
{
    // Rounds because most decimal prices have no exact double: 19.99 * 100 gives
    // 1998.9999999999998, which a plain conversion would cut to 1998 instead of 1999. An empty or
    // unreadable text gives 0.
    return qint64(std::llround(pesos.toDouble() * 100));
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void BM_ImportConfigurationCsv50kRaw(benchmark::State& state)
{
    const QString text = configurationText();
    QTemporaryDir folder;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCopy(folder, iteration++);
        // Held in an optional so that the connection can be closed at a chosen point, before its
        // file is removed. The inner block below finalizes every statement before that happens.
        std::optional<bench::RawDatabase> raw(std::in_place, path);
        sqlite3* db = raw->handle();
        state.ResumeTiming();
        {
            // A negative cache size is in KiB, so this is 64 MiB. The higher checkpoint limit,
            // 10,000 pages of log, makes SQLite copy the log into the database less often during
            // the import.
            sqlite3_exec(db, "PRAGMA cache_size=-65536; PRAGMA wal_autocheckpoint=10000;", nullptr, nullptr, nullptr);
            const std::vector<QStringList> records = plainSplit(text);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            Statement category(db, "INSERT INTO categories (id, name) VALUES (?, ?)");
            Statement family(db, "INSERT INTO families (id, name, category_id) VALUES (?, ?, ?)");
            Statement product(db,
                              "INSERT INTO products (id, internal_code, name, brand, item_type, category_id,"
                              " family_id, sale_price_cents, cost_price_cents, unit, min_stock_quantity,"
                              " review_status, inventory_mode, active, archived, watched, created_at, updated_at)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'confirmed', 'individual', 1, 0, 0, ?, ?)");
            Statement code(
                db, "INSERT INTO product_codes (id, product_id, code, code_type, active) VALUES (?, ?, ?, ?, 1)");
            Statement mode(
                db,
                "INSERT INTO sale_modes (id, product_id, mode_type, label, preset_quantity,"
                " preset_price_cents, allowed_increment, active, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)");
            Statement stock(db, "INSERT INTO product_stock (id, product_id, quantity, updated_at) VALUES (?, ?, ?, ?)");
            Statement audit(db,
                            "INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value, new_value,"
                            " reason, movement_type, source_type, created_at) VALUES (?, ?, ?, ?, ?, ?, ?,"
                            " 'adjustment_in', 'manual_adjustment', ?)");
            bench::RawReasonIndex reasonIndex(db);
            // Every audit row with a reason has its row in the reason index.
            const auto auditWithReason = [&](const QString& type, const QString& entityId, const QString& field,
                                             const QString& oldValue, const QString& newValue, const QString& reason) {
                const QString logId = uuid();
                audit.text(1, logId)
                    .text(2, type)
                    .text(3, entityId)
                    .text(4, field)
                    .text(5, oldValue)
                    .text(6, newValue)
                    .text(7, reason)
                    .integer(8, now)
                    .run();
                reasonIndex.add();
            };
            // The database starts empty, so a name missing from these maps is missing from the
            // tables as well, and no SELECT is needed. They last for the whole import, across the
            // transactions.
            QHash<QString, QString> categories;
            QHash<QString, QString> families;
            int created = 0;
            // Record 0 is the header. With 50,000 products there are 50,001 records: the
            // transactions start at 1, 1001 and so on up to 49,001, which makes 50, and the last
            // one ends with record 50,000.
            for (size_t start = 1; start < records.size(); start += ChunkLines) {
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                for (size_t r = start; r < std::min(records.size(), start + ChunkLines); ++r) {
                    const QStringList& cells = records[r];
                    QString categoryId = categories.value(cells[8]);
                    // value() returns an empty text for an unknown name, and a generated id is
                    // never empty, so empty means that the category is still to be created.
                    if (categoryId.isEmpty()) {
                        categoryId = uuid();
                        category.text(1, categoryId).text(2, cells[8]).run();
                        categories.insert(cells[8], categoryId);
                    }
                    QString familyId;
                    if (!cells[9].isEmpty()) {
                        familyId = families.value(cells[9]);
                        if (familyId.isEmpty()) {
                            familyId = uuid();
                            // The family takes the category of the product that names it first.
                            // Later products reuse the family whatever their own category is.
                            family.text(1, familyId).text(2, cells[9]).text(3, categoryId).run();
                            families.insert(cells[9], familyId);
                        }
                    }
                    const QString id = uuid();
                    // The cells are read by position, so these numbers have to follow the columns
                    // of the application's export. The bindings add up over the next lines until
                    // run(). Note the crossing: parameter 8, the sale price, comes from cell 11
                    // and parameter 9, the cost, from cell 10.
                    product.text(1, id).text(2, cells[0]).text(3, cells[1]).optionalText(4, cells[3]).text(5, cells[4]);
                    product.text(6, categoryId).optionalText(7, familyId).integer(8, cents(cells[11]));
                    product.integer(9, cents(cells[10])).text(10, cells[18]);
                    // No minimum stock is NULL, which differs from a minimum of 0; two of every
                    // three generated products have none.
                    if (cells[15].isEmpty())
                        product.null(11);
                    else
                        product.real(11, cells[15].toDouble());
                    product.integer(12, now).integer(13, now).run();
                    // A cell that is empty or not JSON gives an empty array, and the loop then
                    // adds nothing. Product 120 gets two codes here and product 121 one.
                    for (const QJsonValue& value : QJsonDocument::fromJson(cells[19].toUtf8()).array()) {
                        const QJsonObject object = value.toObject();
                        code.text(1, uuid())
                            .text(2, id)
                            .text(3, object.value(u"codigo").toString())
                            .text(4, object.value(u"tipo").toString())
                            .run();
                    }
                    // The price is a text in pesos and goes through cents(), while the quantity is
                    // a JSON number. Only every tenth product has a sale mode, so this loop is
                    // usually empty.
                    for (const QJsonValue& value : QJsonDocument::fromJson(cells[20].toUtf8()).array()) {
                        const QJsonObject object = value.toObject();
                        mode.text(1, uuid())
                            .text(2, id)
                            .text(3, object.value(u"tipo").toString())
                            .text(4, object.value(u"etiqueta").toString())
                            .real(5, object.value(u"cantidad").toDouble())
                            .integer(6, cents(object.value(u"precio").toString()))
                            .null(7)
                            .integer(8, object.value(u"orden").toInt())
                            .run();
                    }
                    const double quantity = cells[16].toDouble();
                    stock.text(1, uuid()).text(2, id).real(3, quantity).integer(4, now).run();
                    // The old value is 0.0 for every product because the database had no stock
                    // before the import.
                    auditWithReason(QStringLiteral("product_stock"), id, QStringLiteral("quantity"),
                                    QStringLiteral("0.0"), decimalText(quantity),
                                    QStringLiteral("Importación de catálogo Korvel"));
                    ++created;
                }
                // Written before the COMMIT, so the index rows of a chunk are stored together with
                // their audit rows.
                reasonIndex.write();
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            // The summary row needs the final count, so it follows the last chunk, outside the
            // transactions of the loop.
            auditWithReason(QStringLiteral("catalog_import"), QStringLiteral("native_import"),
                            QStringLiteral("catalog"), QStringLiteral("0"), QString::number(created),
                            QStringLiteral("Importación masiva nativa"));
            reasonIndex.write();
            // Restores SQLite's default limits, then copies the log into the database within the
            // timing. A passive checkpoint does not wait for other connections; it copies what it
            // can.
            sqlite3_exec(db, "PRAGMA wal_autocheckpoint=1000; PRAGMA cache_size=-2000; PRAGMA wal_checkpoint(PASSIVE);",
                         nullptr, nullptr, nullptr);
            if (created != ProductCount) {
                state.SkipWithError("the twin did not create every product");
                break;
            }
        }
        state.PauseTiming();
        // Closing the last connection to a WAL database can itself run a checkpoint, so it happens
        // off the clock, and before the file is removed.
        raw.reset();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["products"] = ProductCount;
}

/**
 * Reading a hostile workbook as the spreadsheet import does (the first sheet, the catalogue's columns):
 * one number in the last column of each of 100,000 rows is read; shared strings that inflate to 200 MB
 * are refused. The workbook is built once, outside the timing.
 */
void readWorkbook(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        // A refusal is an expected outcome and not an error of the benchmark: the counter that
        // appears, "rows" or "refused", tells which way the reader went.
        try {
            const XlsxSheet sheet = XlsxReader::firstSheet(bytes, SpreadsheetXlsxImport::MaxDataRows + 1,
                                                           &SpreadsheetXlsxImport::columnsOf);
            state.counters["rows"] = double(sheet.rows.size());
        } catch (const XlsxTooLarge&) {
            state.counters["refused"] = 1;
        }
    }
    state.counters["fileBytes"] = double(bytes.size());
}

void BM_ReadCellInTheLastColumnOfEveryRow(benchmark::State& state)
{
    // Static because the library may call this function several times while it looks for a
    // suitable number of iterations; the workbook is built only the first time.
    static const QByteArray bytes = korvel::test::TestWorkbook::cellInTheLastColumnOfEveryRow(100'000);
    readWorkbook(state, bytes);
}

void BM_RefuseSharedStringsOfTwoHundredMegabytes(benchmark::State& state)
{
    // 200,000 times 1,000 makes the 200 MB of the name.
    static const QByteArray bytes = korvel::test::TestWorkbook::inflatingSharedStrings(200'000, 1000);
    readWorkbook(state, bytes);
}

} // namespace

BENCHMARK(BM_ReadCellInTheLastColumnOfEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefuseSharedStringsOfTwoHundredMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is a whole import. The work runs on the database worker, so the CPU time of this
// thread alone would miss most of it: the wall clock is reported, with the CPU time of the whole
// process.
BENCHMARK(BM_ImportConfigurationCsv50k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ImportConfigurationCsv50kRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    // The application object has to exist before the benchmarks run, because the import waits in a
    // Qt event loop for its callbacks.
    QCoreApplication application(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
