// The reads of the reports screen through ReportsRepository, each against a raw twin that runs the same
// statements through the SQLite C API on the same file and groups in memory where the read does. The
// file, filled once in a temporary folder, holds 365 days of sales ending now: 2,000,000 lines (two to
// four per sale), a few cancelled sales, some returns, some lines without a cost snapshot or a charged
// subtotal, 50,000 products and ten cashiers. The schema has no index on sale_items.product_id.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "modules/reports/application/report_range.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "repositories/reports_repository.h"
#include "repositories/repositories.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>

using namespace korvel;

namespace {

// Upper bound on sale lines. populate derives the sale count from it at an average of three lines
// per sale: 2,000,000 gives 666,666 sales and 1,999,998 lines.
const int LineCount = bench::smokeSized(2'000'000, 20'000);
const int ProductCount = bench::smokeSized(50'000, 500);
constexpr int CashierCount = 10;
constexpr qint64 DaySeconds = 86'400;

// Shared by prepare, exec and step calls, so it accepts SQLITE_OK as well as the two normal step
// results, SQLITE_ROW and SQLITE_DONE. Any other code ends the process through qFatal with the
// connection's last message, so callers need no error path.
void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("%s", sqlite3_errmsg(db));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which is what lets callers
// pass temporaries such as the result of toUtf8(). Parameter indexes start at 1.
void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The caller owns the returned statement and must finalize it before its connection closes.
sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    return statement;
}

// For inserts: runs the statement once and resets it so it can be bound again. A reset keeps the
// old bindings, so a parameter that is not bound again carries the previous row's value into the
// next one.
void step(sqlite3* db, sqlite3_stmt* statement)
{
    check(db, sqlite3_step(statement));
    sqlite3_reset(statement);
}

// Fills the empty file through the connection's raw handle, parents before the rows that name
// them: users, products and stock, then each sale with its lines and returns. Values come from the
// loop counters instead of a random source, so apart from the time base each fill of the same size
// gives the same rows.
void populate(SqlConnection& connection)
{
    sqlite3* db = connection.handle();
    // One transaction around the whole fill; without it each insert would commit on its own, which
    // is far slower over millions of rows.
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* user = prepare(db, "INSERT INTO users (id, name, pin_hash, role) VALUES (?, ?, 'x', 'cashier')");
    for (int i = 0; i < CashierCount; ++i) {
        bindText(user, 1, QStringLiteral("u-%1").arg(i).toUtf8());
        bindText(user, 2, QStringLiteral("Cajero %1").arg(QChar(u'A' + i)).toUtf8());
        step(db, user);
    }
    sqlite3_finalize(user);
    sqlite3_stmt* product = prepare(db,
                                    "INSERT INTO products (id, internal_code, name, sale_price_cents, unit,"
                                    " min_stock_quantity) VALUES (?, ?, ?, 1500, ?, ?)");
    sqlite3_stmt* stock = prepare(db, "INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)");
    for (int i = 0; i < ProductCount; ++i) {
        const QByteArray id = QStringLiteral("p-%1").arg(i).toUtf8();
        bindText(product, 1, id);
        bindText(product, 2, QStringLiteral("I%1").arg(i).toUtf8());
        // Padding to five digits makes name order equal number order: product 42 becomes "Producto
        // 00042", and the highest index, 49,999, still fits.
        bindText(product, 3, QStringLiteral("Producto %1").arg(i, 5, 10, QLatin1Char('0')).toUtf8());
        // SQLITE_STATIC skips the copy, which is allowed here because string literals outlive the
        // statement.
        sqlite3_bind_text(product, 4, i % 5 == 0 ? "kg" : "pieza", -1, SQLITE_STATIC);
        // Every third product has a minimum of 5. The others must bind null explicitly, or they
        // would keep the 5 left from an earlier row.
        if (i % 3 == 0)
            sqlite3_bind_double(product, 5, 5);
        else
            sqlite3_bind_null(product, 5);
        step(db, product);
        bindText(stock, 1, "st-" + id);
        bindText(stock, 2, id);
        // Stock cycles from 0 to 39, so some products fall below their minimum: product 3 has 3 in
        // stock against a minimum of 5.
        sqlite3_bind_double(stock, 3, double(i % 40));
        step(db, stock);
    }
    sqlite3_finalize(product);
    sqlite3_finalize(stock);

    sqlite3_stmt* sale = prepare(db,
                                 "INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents,"
                                 " total_cents, payment_type, status, created_at)"
                                 " VALUES (?, ?, 'r-1', ?, 'KV-A', ?, ?, 'cash', ?, ?)");
    sqlite3_stmt* item = prepare(db,
                                 "INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot,"
                                 " quantity, unit_price_cents, subtotal_cents, charged_subtotal_cents,"
                                 " cost_price_cents_snapshot) VALUES (?, ?, ?, 'x', ?, ?, ?, ?, ?)");
    sqlite3_stmt* giveBack = prepare(db,
                                     "INSERT INTO sale_returns (id, sale_id, sale_item_id, product_id,"
                                     " product_name_snapshot, quantity_returned, refund_cents, reason,"
                                     " register_id, user_id, created_at)"
                                     " VALUES (?, ?, ?, ?, 'x', 1, ?, 'dañado', 'r-1', 'u-0', ?)");
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    const qint64 start = end - 365 * DaySeconds;
    // Sales carry 2, 3 or 4 lines in turn, three on average, hence the division by three.
    const int saleCount = LineCount / 3;
    int lines = 0;
    for (int i = 0; i < saleCount && lines < LineCount; ++i) {
        // Spreads the sales evenly over the year, about 47 seconds apart, plus a shift of 0 to 599
        // seconds. The shift means time does not simply rise with i: at full size sale 16 lands at
        // start + 1348 and sale 17 at start + 833. The cast to qint64 comes first because i times
        // the seconds of a year overflows 32 bits.
        const qint64 createdAt = start + qint64(i) * (end - start) / saleCount + (i * 37) % 600;
        const QByteArray saleId = QStringLiteral("s-%1").arg(i).toUtf8();
        const int lineCount = 2 + i % 3;
        bindText(sale, 1, saleId);
        bindText(sale, 2, QStringLiteral("V%1").arg(i).toUtf8());
        bindText(sale, 3, QStringLiteral("u-%1").arg(i % CashierCount).toUtf8());
        sqlite3_bind_int64(sale, 4, 3000);
        sqlite3_bind_int64(sale, 5, 3000);
        // Cancelled sales still get lines, and some get returns too (i = 0, then every 20,467th
        // sale), so a read that forgets the status filter gives different totals.
        sqlite3_bind_text(sale, 6, i % 97 == 0 ? "cancelled" : "completed", -1, SQLITE_STATIC);
        sqlite3_bind_int64(sale, 7, createdAt);
        step(db, sale);
        // lines runs across all sales while l restarts in each; the modulo choices below use the
        // running number so that they vary from sale to sale.
        for (int l = 0; l < lineCount && lines < LineCount; ++l, ++lines) {
            const QByteArray itemId = saleId + '-' + QByteArray::number(l);
            // A few hundred products sell most; the rest now and then.
            const int productIndex = l == 0 ? (i * 7) % 400 : (i * 7'919 + l * 104'729) % ProductCount;
            const QByteArray productId = QStringLiteral("p-%1").arg(productIndex).toUtf8();
            // An index divisible by five was created with unit kg above, so it sells in quarter
            // steps from 0.25 to 2; the rest sell 1 to 3 whole pieces.
            const double quantity = productIndex % 5 == 0 ? 0.25 * (1 + lines % 8) : double(1 + lines % 3);
            // Quantities are multiples of 0.25, so the product is always whole and the cast drops
            // nothing: 0.75 * 1500 is 1125.
            const qint64 subtotal = qint64(quantity * 1500);
            bindText(item, 1, itemId);
            bindText(item, 2, saleId);
            bindText(item, 3, productId);
            sqlite3_bind_double(item, 4, quantity);
            sqlite3_bind_int64(item, 5, 1500);
            sqlite3_bind_int64(item, 6, subtotal);
            // Every fourth line was charged 50 cents less than its subtotal. The others store
            // null, which makes the reads fall back to subtotal_cents.
            if (lines % 4 == 0)
                sqlite3_bind_int64(item, 7, subtotal - 50);
            else
                sqlite3_bind_null(item, 7);
            // Every eleventh line has no cost and is what the profit read counts as
            // itemsWithoutCost. The others cost 900 to 1099 cents.
            if (lines % 11 == 0)
                sqlite3_bind_null(item, 8);
            else
                sqlite3_bind_int64(item, 8, 900 + lines % 200);
            step(db, item);
            // The first line of every 211th sale gets a return dated three days after the sale, so
            // a return can fall inside a report range that its sale precedes.
            if (i % 211 == 0 && l == 0) {
                bindText(giveBack, 1, "ret-" + itemId);
                bindText(giveBack, 2, saleId);
                bindText(giveBack, 3, itemId);
                bindText(giveBack, 4, productId);
                sqlite3_bind_int64(giveBack, 5, 1500);
                sqlite3_bind_int64(giveBack, 6, createdAt + 3 * DaySeconds);
                step(db, giveBack);
            }
        }
    }
    sqlite3_finalize(sale);
    sqlite3_finalize(item);
    sqlite3_finalize(giveBack);
    // Other connections see the rows only from here on.
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// The static local is built on the first call, which runs populate once; later calls reuse the
// same file. The benchmarks reach it while setting up, before their timed loop, so the fill is not
// measured.
const bench::PopulatedDatabaseFile& benchFile()
{
    static const bench::PopulatedDatabaseFile file(populate);
    return file;
}

/** The repositories over the file, opened before timing. */
struct Reads
{
    // Must stay declared before repositories: members are initialized in declaration order, and
    // the repository context is built from this object.
    KorvelDatabase database {[] { return benchFile().path(); }};
    Repositories repositories {RepositoryContext {.database = database}};
    Reads() { database.connection(); }
    ReportsRepository& reports() { return repositories.reports(); }
};

/** The raw twin's handle, opened as our connection is. */
struct RawFile
{
    bench::RawDatabase file {benchFile().path()};
    // Taken from file, so it must be declared after it. The twins finalize their statements before
    // their RawFile goes out of scope.
    sqlite3* db = file.handle();
};

// Read again on each call. The profit and best-seller loops compute their range bounds inside the
// timed part on both sides, so that cost is the same for a read and its twin.
QDate today()
{
    return QDate::currentDate();
}

// --- Profit of the default range ---

void BM_ProfitSummary30Days(benchmark::State& state)
{
    Reads reads;
    const ReportRange range;
    for (auto _ : state)
        benchmark::DoNotOptimize(reads.reports().profitSummary(range.from(today()), range.to(today())));
}

// Two aggregates over the same time range: completed sales by sale date, minus returns by return
// date.
void BM_ProfitSummary30DaysRaw(benchmark::State& state)
{
    RawFile raw;
    // In SQLite, CROSS JOIN keeps sales as the outer table, so the date range narrows the sales
    // before their lines are looked up. Cost is rounded per line before summing, and a line
    // without a snapshot adds nothing to it. The outer coalesce turns the null sum of an empty
    // range into 0, and count(*) minus count(column) gives the lines without a cost.
    sqlite3_stmt* sold = prepare(raw.db,
                                 "SELECT coalesce(sum(coalesce(i.charged_subtotal_cents, i.subtotal_cents)), 0),"
                                 " coalesce(sum(CAST(round(i.cost_price_cents_snapshot * i.quantity) AS INTEGER)), 0),"
                                 " count(*) - count(i.cost_price_cents_snapshot)"
                                 " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                                 " WHERE s.status = 'completed' AND s.created_at >= ? AND s.created_at < ?");
    // The cost taken back comes from the original sale line, multiplied by the quantity returned.
    // The range applies to the return's own date, while the status is still that of the sale.
    sqlite3_stmt* returned
        = prepare(raw.db,
                  "SELECT coalesce(sum(r.refund_cents), 0),"
                  " coalesce(sum(CAST(round(i.cost_price_cents_snapshot * r.quantity_returned) AS INTEGER)), 0)"
                  " FROM sale_returns r JOIN sale_items i ON i.id = r.sale_item_id JOIN sales s ON s.id = r.sale_id"
                  " WHERE s.status = 'completed' AND r.created_at >= ? AND r.created_at < ?");
    const ReportRange range;
    for (auto _ : state) {
        const qint64 from = range.from(today()).toSecsSinceEpoch();
        const qint64 to = range.to(today()).toSecsSinceEpoch();
        ProfitSummary summary;
        for (sqlite3_stmt* statement : {sold, returned}) {
            sqlite3_bind_int64(statement, 1, from);
            sqlite3_bind_int64(statement, 2, to);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                // Returns are subtracted from both totals: 3000 revenue and 1800 cost sold, with
                // 1500 and 900 returned, leave 1500 and 900. Only the sold statement has a third
                // column.
                const qint64 sign = statement == sold ? 1 : -1;
                summary.revenueCents += sign * sqlite3_column_int64(statement, 0);
                summary.costCents += sign * sqlite3_column_int64(statement, 1);
                if (statement == sold)
                    summary.itemsWithoutCost = sqlite3_column_int64(statement, 2);
            }
            // The single aggregate row leaves the statement active, and SQLite refuses new
            // bindings until it is reset.
            sqlite3_reset(statement);
        }
        benchmark::DoNotOptimize(summary);
    }
    sqlite3_finalize(sold);
    sqlite3_finalize(returned);
}

// --- Best sellers of the default range ---

void BM_TopSellingProducts30Days(benchmark::State& state)
{
    Reads reads;
    const ReportRange range;
    for (auto _ : state)
        benchmark::DoNotOptimize(reads.reports().topSellingProducts(range.from(today()), range.to(today()), 10));
}

void BM_TopSellingProducts30DaysRaw(benchmark::State& state)
{
    RawFile raw;
    // Grouping and the limit run before the join, so only ten products are looked up by id. The
    // inner order breaks revenue ties by product_id, which fixes which ten survive; the outer
    // query sorts again because a join does not promise to keep the subquery's order.
    sqlite3_stmt* statement
        = prepare(raw.db,
                  "SELECT p.name, t.quantity, t.revenue FROM (SELECT i.product_id AS product_id,"
                  " sum(i.quantity) AS quantity, sum(coalesce(i.charged_subtotal_cents, i.subtotal_cents)) AS revenue"
                  " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                  " WHERE s.status = 'completed' AND s.created_at >= ? AND s.created_at < ?"
                  " GROUP BY i.product_id ORDER BY revenue DESC, i.product_id LIMIT 10) t"
                  " JOIN products p ON p.id = t.product_id ORDER BY t.revenue DESC, p.name, p.id");
    const ReportRange range;
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, range.from(today()).toSecsSinceEpoch());
        sqlite3_bind_int64(statement, 2, range.to(today()).toSecsSinceEpoch());
        std::vector<TopSellingProduct> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The text pointer is valid only until the next step or reset, so the name is copied
            // into a QString at once.
            rows.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                            sqlite3_column_double(statement, 1), sqlite3_column_int64(statement, 2)});
        }
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
}

// --- "Por día de semana" at 8 weeks: the ranking of today's weekday, then the chart of its first product ---

void BM_SalesByWeekday8Weeks(benchmark::State& state)
{
    Reads reads;
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday.
    const int weekday = today().dayOfWeek();
    for (auto _ : state) {
        const std::vector<WeekdayTopProduct> ranking = reads.reports().topProductsByWeekday(weekday, 8);
        if (ranking.empty()) {
            // SkipWithError does not leave the loop by itself; the break does, and it keeps
            // front() below from being called on an empty ranking.
            state.SkipWithError("no sales on this weekday");
            break;
        }
        benchmark::DoNotOptimize(reads.reports().salesByWeekdayForProduct(ranking.front().productId, 8));
    }
}

/** The local days from @p from to @p last, each with its first instant and the next day's. */
struct LocalDay
{
    QDate date;
    qint64 start;
    qint64 end;
};

// Both end dates are included; the result is empty if last falls on an earlier date than from.
// Bounds come from startOfDay instead of adding 86,400 seconds, because a day with a clock change
// is shorter or longer. Each end equals the next start, so the days leave no gap.
std::vector<LocalDay> localDays(qint64 from, qint64 last)
{
    std::vector<LocalDay> days;
    for (QDate date = QDateTime::fromSecsSinceEpoch(from).date(); date <= QDateTime::fromSecsSinceEpoch(last).date();
         date = date.addDays(1))
        days.push_back({date, date.startOfDay().toSecsSinceEpoch(), date.addDays(1).startOfDay().toSecsSinceEpoch()});
    return days;
}

// Rebuilds the ranking in memory from the rows of the matching weekday, picks the product with the
// highest average, then reads that product's sales over all weekdays for the chart.
void BM_SalesByWeekday8WeeksRaw(benchmark::State& state)
{
    RawFile raw;
    sqlite3_stmt* newest = prepare(raw.db, "SELECT max(created_at) FROM sales");
    sqlite3_stmt* ofDay
        = prepare(raw.db,
                  "SELECT i.product_id, p.name, p.unit, i.quantity, s.created_at"
                  " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id JOIN products p ON p.id = i.product_id"
                  " WHERE s.created_at >= ? AND s.created_at < ? AND s.status = 'completed'");
    // With no index on product_id, this walks the sales from the cutoff and tests the product on
    // each of their lines.
    sqlite3_stmt* ofProduct = prepare(raw.db,
                                      "SELECT i.quantity, s.created_at FROM sales s CROSS JOIN sale_items i"
                                      " ON i.sale_id = s.id WHERE s.created_at >= ? AND s.status = 'completed'"
                                      " AND i.product_id = ?");
    const int weekday = today().dayOfWeek();
    for (auto _ : state) {
        // A moment, not a midnight, so the oldest local day is covered only in part.
        const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - 8 * 7 * DaySeconds;
        sqlite3_step(newest);
        // max() returns one row even for an empty table; its null reads as 0. The value must be
        // taken before the reset.
        const qint64 last = sqlite3_column_int64(newest, 0);
        sqlite3_reset(newest);
        const std::vector<LocalDay> days = localDays(cutoff, last);
        struct Totals
        {
            QString name;
            QString unit;
            double quantity = 0;
            // Newest sale per date on which the product sold. Its size is also the number of
            // selling days, the divisor of both averages below.
            std::map<QDate, qint64> lastOfDate;
        };
        QHash<QString, Totals> products;
        for (const LocalDay& day : days) {
            // Only matching days are queried. Eight weeks back from today falls on the same
            // weekday, so up to nine dates match, the oldest of them partial.
            if (day.date.dayOfWeek() != weekday)
                continue;
            // Keeps sales before the cutoff out of the oldest day; for later days the day's own
            // start is the larger value.
            sqlite3_bind_int64(ofDay, 1, std::max(day.start, cutoff));
            sqlite3_bind_int64(ofDay, 2, day.end);
            while (sqlite3_step(ofDay) == SQLITE_ROW) {
                const QString id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ofDay, 0)));
                Totals& totals = products[id];
                if (totals.name.isEmpty()) {
                    totals.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ofDay, 1)));
                    totals.unit = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ofDay, 2)));
                }
                totals.quantity += sqlite3_column_double(ofDay, 3);
                // A new date starts at 0, so its first sale always replaces it. The query has no
                // ordering, hence the max instead of keeping the last row seen.
                qint64& latest = totals.lastOfDate[day.date];
                latest = std::max(latest, sqlite3_column_int64(ofDay, 4));
            }
            sqlite3_reset(ofDay);
        }
        QHash<QDate, qint64> dayStarts;
        for (const LocalDay& day : days)
            dayStarts.insert(day.date, day.start);
        QString best;
        // Below any real average, so the first product is always taken. The strict comparison then
        // leaves a tie with the product met first, in the hash's own order.
        double bestAverage = -1;
        for (auto it = products.cbegin(); it != products.cend(); ++it) {
            qint64 minutes = 0;
            for (const auto& [date, latest] : it->lastOfDate)
                minutes += (latest - dayStarts.value(date)) / 60;
            // Average time of the day's last sale, in minutes after midnight: 18:00 and 20:00 give
            // (1080 + 1200) / 2 = 1140, or 19:00. The size is never 0, since a product is added
            // together with its first date. The value is unused otherwise, so DoNotOptimize keeps
            // the work from being removed.
            benchmark::DoNotOptimize(minutes / qint64(it->lastOfDate.size()));
            // Per day with sales, not per week: 12 units sold on 4 dates average 3, even when
            // other matching dates had none.
            const double average = it->quantity / double(it->lastOfDate.size());
            if (average > bestAverage) {
                bestAverage = average;
                best = it.key();
            }
        }
        const QByteArray bestId = best.toUtf8();
        sqlite3_bind_int64(ofProduct, 1, cutoff);
        bindText(ofProduct, 2, bestId);
        std::vector<double> quantities(7);
        std::vector<QSet<QDate>> dates(7);
        while (sqlite3_step(ofProduct) == SQLITE_ROW) {
            const qint64 at = sqlite3_column_int64(ofProduct, 1);
            // Finds the first day that starts after the sale and steps back one. With starts 100,
            // 200 and 300, a sale at 200 finds 300 and lands on 200. Stepping back is valid
            // because the query returns nothing before the cutoff, which lies in the first day.
            const auto day = std::upper_bound(days.begin(), days.end(), at,
                                              [](qint64 value, const LocalDay& d) { return value < d.start; })
                - 1;
            const int index = day->date.dayOfWeek() - 1;
            quantities[std::size_t(index)] += sqlite3_column_double(ofProduct, 0);
            // A set, so several sales on one date count as one selling day for that weekday.
            dates[std::size_t(index)].insert(day->date);
        }
        sqlite3_reset(ofProduct);
        benchmark::DoNotOptimize(quantities);
        benchmark::DoNotOptimize(dates);
    }
    sqlite3_finalize(newest);
    sqlite3_finalize(ofDay);
    sqlite3_finalize(ofProduct);
}

} // namespace

// Each read is registered next to its raw twin with the same unit and repetitions, so their
// results can be compared directly.
BENCHMARK(BM_ProfitSummary30Days)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_ProfitSummary30DaysRaw)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_TopSellingProducts30Days)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_TopSellingProducts30DaysRaw)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_SalesByWeekday8Weeks)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_SalesByWeekday8WeeksRaw)->Unit(benchmark::kMillisecond)->Repetitions(bench::smokeSized(5, 1));

KORVEL_BENCHMARK_MAIN()
