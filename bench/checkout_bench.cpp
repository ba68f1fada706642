// A 30-line ticket of distinct physical products sold through SalesRepository::checkoutTicket, against
// the same rows read, inserted and updated with the SQLite C API (prepared statements, one transaction)
// on an identical file of 50,000 products with stock. The ticket of each iteration is built with the
// timer paused.
//
// Also one line added to an open ticket (TicketRepository::addProduct) on that file with 1,000,000 ticket
// lines of earlier sales (the lines stay as product history) and with none: the two should cost about the
// same, since a ticket's lines are found by index.
//
// The twin writes the movements search index rows as ours does, or none (index=0): the difference is the
// index's share of a sale. The same for the other road of a sale, a cart sent by a remote register (one
// sale per transaction) or a replay of a hundred sales in one transaction.
#include "benchmark_main.h"
#include "database/audit_log_store.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "raw_reason_index.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"

#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <variant>

using namespace korvel;

namespace {

const int ProductCount = bench::smokeSized(50'000, 500);
constexpr int LinesPerTicket = 30;
const QString deviceId = QStringLiteral("KV-BENCH");
const QString userId = QStringLiteral("u-bench");

QString productId(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

/** The products of iteration @p round: 30 distinct ones, a different set each round. */
int productIndex(qint64 round, int line)
{
    return int((round * LinesPerTicket + line) % ProductCount);
}

/** A database file with 50,000 products, each with a stock row that never runs out. */
void populate(SqlConnection& db)
{
    db.transaction([&] {
        for (int i = 0; i < ProductCount; ++i) {
            auto product = ProductsCompanion::insert(productId(i), QStringLiteral("P%1").arg(i),
                                                     QStringLiteral("Producto %1").arg(i), 1000 + i % 500);
            product.costPriceCents = 700;
            product.taxRateBps = 1600;
            db.insert(ProductsTable(), product);
            db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                       {newId(), productId(i), 1e9});
        }
    });
}

/** The ticket of round @p round, its lines added as the register adds them, asked to be sold by card. */
CheckoutTicketRequest ticketOfRound(KorvelDatabase& database, TicketRepository& tickets, qint64 round)
{
    const Ticket ticket = tickets.create(deviceId, userId);
    for (int line = 0; line < LinesPerTicket; ++line) {
        const Product product = *database.connection().selectOne<ProductsTable>(
            QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId(productIndex(round, line))});
        tickets.addProduct(ticket.id, product, 1 + line % 3);
    }
    CheckoutTicketRequest request;
    request.ticketId = ticket.id;
    request.paymentType = QStringLiteral("card");
    request.registerId = QStringLiteral("r-bench");
    request.deviceId = deviceId;
    request.userId = userId;
    return request;
}

void BM_Checkout30Lines(benchmark::State& state)
{
    // A file of its own per benchmark, so both start from identical data.
    const bench::PopulatedDatabaseFile file(populate);
    KorvelDatabase database([&] { return file.path(); });
    Repositories repositories(RepositoryContext {.database = database, .acting = {userId, deviceId}});
    TicketRepository& tickets = repositories.tickets();
    SalesRepository& sales = repositories.sales();
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CheckoutTicketRequest request = ticketOfRound(database, tickets, round++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sales.checkoutTicket(request));
    }
}

// The whole sale as the register makes it (each line added, then the checkout), with the writer's memory map
// of 64 MiB the program had (map:1) against none, as it has now (map:0); back to back (rest_ms:0) and at a
// shop's pace, the writer resting between sales (rest_ms:200).
void BM_SaleAgainstTheMap(benchmark::State& state)
{
    const bench::PopulatedDatabaseFile file(populate);
    KorvelDatabase database([&] { return file.path(); });
    if (state.range(0) == 1)
        database.connection().executeScript(QStringLiteral("PRAGMA mmap_size=67108864;"));
    Repositories repositories(RepositoryContext {.database = database, .acting = {userId, deviceId}});
    TicketRepository& tickets = repositories.tickets();
    SalesRepository& sales = repositories.sales();
    qint64 round = 0;
    for (auto _ : state) {
        if (state.range(1) > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(sales.checkoutTicket(ticketOfRound(database, tickets, round++)));
    }
}

/** Adds @p count lines of earlier, sold tickets (30 lines each) over the first products. */
void addOldTicketLines(SqlConnection& db, qint64 count)
{
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
                              " INSERT INTO ticket_items (id, ticket_id, product_id, product_name_snapshot,"
                              " quantity, unit_price_cents, created_at)"
                              " SELECT 'old-line-' || i, 'old-ticket-' || (i / 30), p.id, p.name, 1,"
                              " p.sale_price_cents, 1700000000 + i"
                              " FROM n JOIN products p ON p.rowid = 1 + i % ?"),
               {count, qint64(ProductCount)});
}

void BM_AddTicketLine(benchmark::State& state)
{
    const qint64 oldLines = state.range(0);
    const bench::PopulatedDatabaseFile file([&](SqlConnection& db) {
        populate(db);
        if (oldLines > 0)
            db.transaction([&] { addOldTicketLines(db, oldLines); });
    });
    KorvelDatabase database([&] { return file.path(); });
    Repositories repositories(RepositoryContext {.database = database, .acting = {userId, deviceId}});
    TicketRepository& tickets = repositories.tickets();
    std::vector<Product> products;
    for (int line = 0; line < LinesPerTicket; ++line) {
        products.push_back(*database.connection().selectOne<ProductsTable>(
            QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId(ProductCount - 1 - line)}));
    }

    QString ticketId = tickets.create(deviceId, userId).id;
    int line = 0;
    for (auto _ : state) {
        if (line == LinesPerTicket) {
            state.PauseTiming();
            ticketId = tickets.create(deviceId, userId).id;
            line = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(tickets.addProduct(ticketId, products[line++], 1));
    }
    state.counters["old_ticket_lines"] = double(oldLines);
}

// The raw twin

class RawCheckout
{
public:
    /** With @p indexed, the audit rows' index rows are written too, as ours writes them. */
    RawCheckout(const QString& path, bool indexed)
        : _raw(path)
        , _db(_raw.handle())
        , _indexed(indexed)
    { }
    ~RawCheckout()
    {
        for (const auto& [sql, statement] : _statements)
            sqlite3_finalize(statement);
    }

    /** Inserts an open ticket with 30 lines, as the ticket repository would have left it. */
    QString prepareTicket(qint64 round)
    {
        const QString ticketId = newId();
        exec("BEGIN IMMEDIATE");
        run("INSERT INTO tickets (id, ticket_number, user_id, device_id) VALUES (?, ?, ?, ?)",
            {ticketId, round + 1, userId, deviceId});
        for (int line = 0; line < LinesPerTicket; ++line) {
            run("INSERT INTO ticket_items (id, ticket_id, product_id, product_name_snapshot, quantity, "
                "unit_price_cents)"
                " SELECT ?, ?, id, name, ?, sale_price_cents FROM products WHERE id = ?",
                {newId(), ticketId, double(1 + line % 3), productId(productIndex(round, line))});
        }
        exec("COMMIT");
        return ticketId;
    }

    /** One line of a sale, as the checkout reads it. */
    struct Line
    {
        QString productId, name, unit;
        double quantity;
        qint64 unitPrice, cost, tax;
    };

    /** The rows a checkout of the ticket writes: folio, sale, lines, stock with audit rows, sale audit. */
    void checkout(const QString& ticketId)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        exec("BEGIN IMMEDIATE");
        std::vector<Line> lines;
        sqlite3_stmt* items = statement("SELECT ti.product_id, p.name, p.unit, ti.quantity, ti.unit_price_cents,"
                                        " p.cost_price_cents, p.tax_rate_bps FROM ticket_items ti"
                                        " JOIN products p ON p.id = ti.product_id WHERE ti.ticket_id = ?"
                                        " ORDER BY ti.created_at, ti.rowid");
        bind(items, {ticketId});
        while (sqlite3_step(items) == SQLITE_ROW) {
            lines.push_back({text(items, 0), text(items, 1), text(items, 2), sqlite3_column_double(items, 3),
                             sqlite3_column_int64(items, 4), sqlite3_column_int64(items, 5),
                             sqlite3_column_int64(items, 6)});
        }
        sqlite3_reset(items);

        sell(lines, now);
        run("DELETE FROM tickets WHERE id = ?", {ticketId});
        writeIndex();
        exec("COMMIT");
    }

    /** The lines of a cart of round @p round, as a remote register sends them with its products. */
    std::vector<Line> cart(qint64 round)
    {
        std::vector<Line> lines;
        sqlite3_stmt* product = statement("SELECT id, name, unit, sale_price_cents, cost_price_cents, tax_rate_bps"
                                          " FROM products WHERE id = ?");
        for (int line = 0; line < LinesPerTicket; ++line) {
            bind(product, {productId(productIndex(round, line))});
            sqlite3_step(product);
            lines.push_back({text(product, 0), text(product, 1), text(product, 2), double(1 + line % 3),
                             sqlite3_column_int64(product, 3), sqlite3_column_int64(product, 4),
                             sqlite3_column_int64(product, 5)});
            sqlite3_reset(product);
        }
        return lines;
    }

    /** The sales of @p carts, all in one transaction (one cart: a remote register's sale; many: a replay). */
    void checkoutCarts(const std::vector<std::vector<Line>>& carts)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        exec("BEGIN IMMEDIATE");
        for (const std::vector<Line>& lines : carts)
            sell(lines, now);
        writeIndex();
        exec("COMMIT");
    }

private:
    /** Folio, sale, lines, stock with audit rows, sale audit. */
    void sell(const std::vector<Line>& lines, qint64 now)
    {
        qint64 subtotal = 0;
        for (const Line& line : lines)
            subtotal += std::llround(double(line.unitPrice) * line.quantity);
        sqlite3_stmt* counter = statement("SELECT next_value FROM sale_folios WHERE device_id = ?");
        bind(counter, {deviceId});
        const qint64 number = sqlite3_step(counter) == SQLITE_ROW ? sqlite3_column_int64(counter, 0) : 1;
        sqlite3_reset(counter);
        run("INSERT INTO sale_folios (device_id, next_value) VALUES (?, ?)"
            " ON CONFLICT (device_id) DO UPDATE SET next_value = excluded.next_value",
            {deviceId, number + 1});
        const QString folio = QLatin1Char('V') + QString::number(number).rightJustified(6, QLatin1Char('0'));
        const QString saleId = newId();
        run("INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, total_cents,"
            " payment_type, created_at) VALUES (?, ?, 'r-bench', ?, ?, ?, ?, 'card', ?)",
            {saleId, folio, userId, deviceId, subtotal, subtotal, now});
        const QString reason = QStringLiteral("Venta ") + folio;
        for (const Line& line : lines) {
            const qint64 amount = std::llround(double(line.unitPrice) * line.quantity);
            run("INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity, unit_price_cents,"
                " subtotal_cents, charged_subtotal_cents, cost_price_cents_snapshot, regular_unit_price_cents)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {newId(), saleId, line.productId, line.name, line.quantity, line.unitPrice, amount, amount, line.cost,
                 line.unitPrice});
            sqlite3_stmt* stock = statement("SELECT id, quantity FROM product_stock WHERE product_id = ?");
            bind(stock, {line.productId});
            sqlite3_step(stock);
            const QString stockId = text(stock, 0);
            const double before = sqlite3_column_double(stock, 1);
            sqlite3_reset(stock);
            run("UPDATE product_stock SET quantity = ?, updated_at = ? WHERE id = ?",
                {before - line.quantity, now, stockId});
            const QString stockLogId = newId();
            run("INSERT INTO audit_logs (id, entity_id, entity_type, field_name, old_value, new_value, user_id,"
                " device_id, reason, movement_type, related_product_id, source_type, source_id, source_folio,"
                " unit_snapshot, cost_before_cents, cost_after_cents, automatic, created_at)"
                " VALUES (?, ?, 'product_stock', 'quantity', ?, ?, ?, ?, ?, 'sale', ?, 'sale', ?, ?, ?, ?, ?, 1, ?)",
                {stockLogId, line.productId, QString::number(before), QString::number(before - line.quantity), userId,
                 deviceId, reason, line.productId, saleId, folio, line.unit, line.cost, line.cost, now});
            indexReason();
        }
        const QString saleLogId = newId();
        run("INSERT INTO audit_logs (id, entity_id, entity_type, new_value, user_id, device_id, reason, created_at)"
            " VALUES (?, ?, 'sale', ?, ?, ?, ?, ?)",
            {saleLogId, saleId, QString::number(subtotal), userId, deviceId, reason, now});
        indexReason();
    }

    using Args = std::vector<std::variant<QString, qint64, double>>;

    /** Queues the index row of the audit row just stored, as every audit write does. */
    void indexReason()
    {
        if (_indexed && !_reasonIndex)
            _reasonIndex.emplace(_db);
        if (_reasonIndex)
            _reasonIndex->add();
    }
    void writeIndex()
    {
        if (_reasonIndex)
            _reasonIndex->write();
    }

    void exec(const char* sql) { _raw.exec(sql); }

    sqlite3_stmt*& slot(const char* sql) { return _statements[sql]; }
    sqlite3_stmt* statement(const char* sql)
    {
        sqlite3_stmt*& cached = slot(sql);
        if (!cached)
            sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
        return cached;
    }

    static void bind(sqlite3_stmt* statement, const Args& args)
    {
        int index = 1;
        for (const auto& arg : args) {
            if (const QString* textValue = std::get_if<QString>(&arg)) {
                const QByteArray utf8 = textValue->toUtf8();
                sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if (const qint64* integer = std::get_if<qint64>(&arg)) {
                sqlite3_bind_int64(statement, index, *integer);
            } else {
                sqlite3_bind_double(statement, index, std::get<double>(arg));
            }
            ++index;
        }
    }

    void run(const char* sql, const Args& args)
    {
        sqlite3_stmt* s = statement(sql);
        bind(s, args);
        if (sqlite3_step(s) != SQLITE_DONE)
            qFatal("%s: %s", sql, sqlite3_errmsg(_db));
        sqlite3_reset(s);
    }

    static QString text(sqlite3_stmt* statement, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }

    bench::RawDatabase _raw;
    sqlite3* _db;
    bool _indexed;
    std::optional<bench::RawReasonIndex> _reasonIndex;
    /** Prepared once, keyed by the address of their literal text. */
    std::map<const char*, sqlite3_stmt*> _statements;
};

void BM_Checkout30LinesRaw(benchmark::State& state)
{
    // A file of its own per benchmark, so both start from identical data.
    const bench::PopulatedDatabaseFile file(populate);
    RawCheckout raw(file.path(), state.range(0) != 0);
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString ticketId = raw.prepareTicket(round++);
        state.ResumeTiming();
        raw.checkout(ticketId);
    }
}

// The road of a remote register's cart and of a contingency replay: SalesRepository::checkout with the
// cart's products, one sale per transaction, or a hundred in one transaction as a replay applies them.

/** The request of a 30-line cart of round @p round, paid by card. */
CheckoutRequest cartRequest(SqlConnection& db, qint64 round)
{
    CheckoutRequest request;
    request.paymentType = QStringLiteral("card");
    request.registerId = QStringLiteral("r-bench");
    request.deviceId = deviceId;
    request.userId = userId;
    for (int line = 0; line < LinesPerTicket; ++line) {
        request.lines.push_back(
            {.product = *db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                                     {productId(productIndex(round, line))}),
             .quantity = double(1 + line % 3)});
    }
    return request;
}

void BM_CheckoutCarts(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    const bench::PopulatedDatabaseFile file(populate);
    KorvelDatabase database([&] { return file.path(); });
    Repositories repositories(RepositoryContext {.database = database, .acting = {userId, deviceId}});
    SqlConnection& db = database.connection();
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CheckoutRequest> requests;
        for (qint64 sale = 0; sale < sales; ++sale)
            requests.push_back(cartRequest(db, round++));
        state.ResumeTiming();
        db.transaction([&] {
            // As a replay applies its sales: their index rows go in together at its end.
            AuditReasonBatch reasons(db);
            for (const CheckoutRequest& request : requests)
                benchmark::DoNotOptimize(repositories.sales().checkout(request));
            reasons.write();
        });
    }
    state.counters["per_sale"] = benchmark::Counter(double(state.iterations() * sales),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CheckoutCartsRaw(benchmark::State& state)
{
    const qint64 sales = state.range(0);
    const bench::PopulatedDatabaseFile file(populate);
    RawCheckout raw(file.path(), state.range(1) != 0);
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<RawCheckout::Line>> carts;
        for (qint64 sale = 0; sale < sales; ++sale)
            carts.push_back(raw.cart(round++));
        state.ResumeTiming();
        raw.checkoutCarts(carts);
    }
    state.counters["per_sale"] = benchmark::Counter(double(state.iterations() * sales),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Checkout30Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checkout30LinesRaw)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckoutCarts)->ArgName("sales")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckoutCartsRaw)
    ->ArgNames({"sales", "index"})
    ->ArgsProduct({{1, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleAgainstTheMap)
    ->ArgNames({"map", "rest_ms"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Iterations(bench::smokeSized(200, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTicketLine)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

KORVEL_BENCHMARK_MAIN()
