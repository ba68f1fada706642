/*
 * Answers sales and stock questions by running SQL on the shared connection and copying the rows
 * into plain result structs. The methods don't call one another and keep nothing between calls;
 * what they have in common is the context's connection and clock, the status value, and the SQL
 * fragments that fix what a line earned and cost. Totals by cashier, product or department are
 * grouped in SQL. The two weekday reports fetch single sale lines instead and group them here,
 * because LocalCalendar has to turn Unix seconds into local dates first.
 */
#include "repositories/reports_repository.h"

#include "database/korvel_database.h"
#include "korvel_register_shared/checked_cents.h"
#include "repositories/bounded_cents_sql.h"
#include "repositories/selling_stock.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>

namespace korvel {

namespace {

const QString completed = QStringLiteral("completed");

/** What a sale line brought in, in cents: what was charged for it, or its subtotal before that was kept. */
const QString chargedSubtotal = QStringLiteral("coalesce(i.charged_subtotal_cents, i.subtotal_cents)");

/** What @p quantity of the sale line "i" cost, in cents, at its cost when sold. */
QString costOf(QStringView quantity)
{
    // Rounds per line, before any summing: a cost of 333 cents at quantity 0.5 is 166.5 and
    // becomes 167, so two such lines cost 334, not 333. A line without a cost snapshot gives NULL,
    // which an SQL sum skips. The query using this must alias sale_items as "i".
    return QStringLiteral("CAST(round(i.cost_price_cents_snapshot * %1) AS INTEGER)").arg(quantity);
}

/** Quantities closer than this compare equal. */
constexpr double QuantityTolerance = 0.000001;
constexpr qint64 SecondsPerDay = 86'400;

/**
 * The local calendar days between two instants, so that many sale times can be turned into local dates
 * and minutes after midnight without a time-zone conversion each. A day that does not start at 00:00 or
 * does not last 24 hours (a clock change) is converted the slow, exact way.
 */
class LocalCalendar
{
public:
    // One local date as the half-open span [start, end). "regular" marks the days on which seconds
    // since start convert straight to wall-clock time.
    struct Day
    {
        QDate date;
        qint64 start = 0; // Unix seconds of the day's first instant
        qint64 end = 0; // Unix seconds of the next day's first instant
        bool regular = false;
    };

    // Builds one entry per date, both ends included. A last instant before the first is raised to
    // it, so the calendar has at least one day.
    LocalCalendar(qint64 fromSeconds, qint64 lastSeconds)
    {
        const QDate first = QDateTime::fromSecsSinceEpoch(fromSeconds).date();
        const QDate last = QDateTime::fromSecsSinceEpoch(std::max(fromSeconds, lastSeconds)).date();
        qint64 start = first.startOfDay().toSecsSinceEpoch();
        for (QDate date = first; date <= last; date = date.addDays(1)) {
            // Taking the end from the next date's own first instant gives the true length of the
            // day: 82,800 seconds when an hour is skipped, which makes it not regular. The end is
            // reused as the next start, so the days adjoin without gaps, as the search in dayOf
            // needs.
            const qint64 end = date.addDays(1).startOfDay().toSecsSinceEpoch();
            const bool regular = end - start == SecondsPerDay && date.startOfDay().time() == QTime(0, 0);
            _days.push_back({date, start, end, regular});
            start = end;
        }
    }

    const std::vector<Day>& days() const { return _days; }

    /** The day holding @p seconds, or nullptr outside the calendar. */
    const Day* dayOf(qint64 seconds) const
    {
        // Finds the first day starting after the instant; the day before it is the one candidate
        // that can hold it. Getting the first entry back means the instant lies before the
        // calendar.
        const auto it = std::upper_bound(_days.begin(), _days.end(), seconds,
                                         [](qint64 value, const Day& day) { return value < day.start; });
        if (it == _days.begin())
            return nullptr;
        const Day& day = *(it - 1);
        // Since the days adjoin, this test can fail only for an instant past the last day.
        return seconds < day.end ? &day : nullptr;
    }

    /** The local date of @p seconds. */
    QDate dateOf(qint64 seconds) const
    {
        const Day* day = dayOf(seconds);
        return day ? day->date : QDateTime::fromSecsSinceEpoch(seconds).date();
    }

    /** Hour × 60 + minute of the local time of @p seconds. */
    int minuteOf(qint64 seconds) const
    {
        const Day* day = dayOf(seconds);
        // For example, 70,530 seconds after midnight is minute 1,175, or 19:35; the odd seconds
        // are dropped.
        if (day && day->regular)
            return int((seconds - day->start) / 60);
        const QTime time = QDateTime::fromSecsSinceEpoch(seconds).time();
        return time.hour() * 60 + time.minute();
    }

private:
    std::vector<Day> _days;
};

/** Average per selling day; 0 without days. */
double perDay(double quantity, qint64 days)
{
    return days > 0 ? quantity / double(days) : 0.0;
}

} // namespace

std::optional<double> ProfitSummary::marginPercent() const
{
    if (revenueCents == 0)
        return std::nullopt;
    // Revenue of 20,000 and cost of 15,000 cents give 25.0. The conversion to double comes before
    // the division, which would otherwise drop the fraction.
    return double(revenueCents - costCents) / double(revenueCents) * 100.0;
}

QString WeekdayTopProduct::avgLastSaleLabel() const
{
    // Both parts are padded to two digits, so minute 545 reads "09:05".
    return QStringLiteral("%1:%2")
        .arg(avgLastSaleMinute / 60, 2, 10, QLatin1Char('0'))
        .arg(avgLastSaleMinute % 60, 2, 10, QLatin1Char('0'));
}

double WeekdayTopProduct::averagePerDay() const
{
    return perDay(totalQuantity, sellingDays);
}

double WeekdaySales::averagePerDay() const
{
    return perDay(totalQuantity, sellingDays);
}

ReportsRepository::ReportsRepository(const RepositoryContext& context)
    : _context(context)
{ }

QSet<QString> ReportsRepository::reportsTables()
{
    // The stock figures come from SQL that SellingStock supplies, so its tables are added to the
    // ones named here. A new query on a further table needs that table in this set too.
    return QSet<QString> {QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("sale_returns"),
                          QStringLiteral("categories"), QStringLiteral("users")}
        + SellingStock::tables();
}

QDateTime ReportsRepository::windowStart(qint64 seconds) const
{
    // Counts back in elapsed seconds, so across a clock change the window starts at a different
    // local hour than now.
    return _context.clock.now().addSecs(-seconds);
}

// A line earns coalesce(charged_subtotal_cents, subtotal_cents): what was charged, else its subtotal.
// The range reads start from the sales of the range (idx_sales_created_at) and reach their lines through
// idx_sale_items_sale_id; CROSS JOIN keeps SQLite from scanning every sale line first.

ProfitSummary ReportsRepository::profitSummary(const QDateTime& from, const QDateTime& to)
{
    SqlConnection& db = _context.database.connection();
    // Both queries below take these in the same order: status, from, to. In the second one the
    // range applies to the return's date, not the sale's.
    const SqlArgs args {completed, from, to};
    ProfitSummary summary;
    // count(*) counts every joined line and count(column) skips NULLs, so 10 lines of which 7 have
    // a cost leave 3 without one.
    db.query(QStringLiteral("SELECT ") + boundedCentsSum(chargedSubtotal) + QLatin1Char(',')
                 + exactCentsSum(costOf(u"i.quantity"))
                 + QStringLiteral(", count(*) - count(i.cost_price_cents_snapshot)"
                                  " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                                  " WHERE s.status = ? AND s.created_at >= ? AND s.created_at < ?"),
             args, [&](const SqlRow& row) {
                 summary.revenueCents = row.integer(0);
                 summary.costCents = row.integer(1);
                 summary.itemsWithoutCost = row.integer(2);
             });
    // A refund lowers the range in which the return was made, even when the sale is older, so
    // revenue can fall below zero. The status test is still on the sale: one that is not completed
    // adds nothing above, and its returns take nothing off here.
    db.query(QStringLiteral("SELECT ") + boundedCentsSum(QStringLiteral("r.refund_cents")) + QLatin1Char(',')
                 + exactCentsSum(costOf(u"r.quantity_returned"))
                 + QStringLiteral(" FROM sale_returns r JOIN sale_items i ON i.id = r.sale_item_id"
                                  " JOIN sales s ON s.id = r.sale_id"
                                  " WHERE s.status = ? AND r.created_at >= ? AND r.created_at < ?"),
             args, [&](const SqlRow& row) {
                 // Works on the figures the first query stored, so the two queries must stay in
                 // this order.
                 summary.revenueCents = CheckedCents::subtractOrThrow(summary.revenueCents, row.integer(0));
                 summary.costCents = CheckedCents::subtractOrThrow(summary.costCents, row.integer(1));
             });
    return summary;
}

// Groups by user id, so two cashiers with the same name keep separate rows. ORDER BY 3 means the
// third selected column, the total; a column added before it would change the sort.
std::vector<CashierPerformance> ReportsRepository::salesByCashier(const QDateTime& from, const QDateTime& to)
{
    std::vector<CashierPerformance> rows;
    _context.database.connection().query(
        QStringLiteral("SELECT u.name, count(s.id), ") + boundedCentsSum(QStringLiteral("s.total_cents"))
            + QStringLiteral(" FROM sales s"
                             " JOIN users u ON u.id = s.user_id"
                             " WHERE s.status = ? AND s.created_at >= ? AND s.created_at < ?"
                             " GROUP BY s.user_id ORDER BY 3 DESC, u.name, s.user_id"),
        {completed, from, to}, [&](const SqlRow& row) {
            rows.push_back({row.text(0), row.integer(1), row.integer(2)});
        });
    return rows;
}

// Selects by shift id with no date range, so a shift that runs past midnight is counted whole.
std::vector<CashierPerformance> ReportsRepository::salesByCashierForRegister(const QString& registerId)
{
    std::vector<CashierPerformance> rows;
    _context.database.connection().query(
        QStringLiteral("SELECT u.name, count(s.id), ") + boundedCentsSum(QStringLiteral("s.total_cents"))
            + QStringLiteral(" FROM sales s"
                             " JOIN users u ON u.id = s.user_id WHERE s.status = ? AND s.register_id = ?"
                             " GROUP BY s.user_id ORDER BY 3 DESC, u.name, s.user_id"),
        {completed, registerId}, [&](const SqlRow& row) {
            rows.push_back({row.text(0), row.integer(1), row.integer(2)});
        });
    return rows;
}

std::vector<TopSellingProduct> ReportsRepository::topSellingProducts(const QDateTime& from, const QDateTime& to,
                                                                     int limit)
{
    // The cut to the first rows happens in the grouped step, before the names are looked up.
    std::vector<TopSellingProduct> rows;
    // The inner query settles ties at the cut by product id, and the outer one orders the kept
    // rows by name: if two products tie for the last place, the lower id stays. SQLite treats a
    // negative limit as no limit.
    _context.database.connection().query(
        QStringLiteral("SELECT p.name, t.quantity, t.revenue FROM ("
                       "SELECT i.product_id AS product_id, sum(i.quantity) AS quantity,"
                       " ")
            + boundedCentsSum(chargedSubtotal)
            + QStringLiteral(" AS revenue"
                             " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                             " WHERE s.status = ? AND s.created_at >= ? AND s.created_at < ?"
                             " GROUP BY i.product_id ORDER BY revenue DESC, i.product_id LIMIT ?) t"
                             " JOIN products p ON p.id = t.product_id ORDER BY t.revenue DESC, p.name, p.id"),
        {completed, from, to, limit}, [&](const SqlRow& row) {
            rows.push_back({row.text(0), row.real(1), row.integer(2)});
        });
    return rows;
}

std::vector<LowStockProduct> ReportsRepository::lowStockProducts()
{
    std::vector<LowStockProduct> rows;
    // The inner SELECT gives the computed stock a name that the outer WHERE can compare. A NULL
    // stock fails that comparison, which is what leaves the product out. The tolerance keeps a
    // product listed when fractions add up slightly high, such as 0.1 + 0.2 = 0.30000000000000004
    // against a minimum of 0.3. The cap keeps the first names in order, not the largest
    // shortfalls.
    _context.database.connection().query(
        // A product whose stock has no row yet is not listed; a member counts its family's pool.
        QStringLiteral("SELECT name, quantity, min_stock_quantity FROM (SELECT p.name, p.id, p.min_stock_quantity, ")
            + SellingStock::quantity()
            + QStringLiteral(" AS quantity FROM products p WHERE p.archived = 0 AND p.min_stock_quantity IS NOT NULL)"
                             " WHERE quantity <= min_stock_quantity + ? ORDER BY name, id LIMIT ?"),
        {QuantityTolerance, ListCap}, [&](const SqlRow& row) {
            rows.push_back({row.text(0), row.real(1), row.real(2)});
        });
    return rows;
}

std::vector<StaleProduct> ReportsRepository::staleProducts(int days)
{
    SqlConnection& db = _context.database.connection();
    const QDateTime cutoff = windowStart(qint64(days) * SecondsPerDay);
    std::vector<StaleProduct> rows;
    // Unlike lowStockProducts, a product without a stock row is kept here, with stock 0. The cap
    // is applied by name, before the last sales are known, so the sort at the end only reorders
    // the rows that made the cut. NOT IN matches nothing once its list holds a NULL, so this
    // relies on sale lines having a product id.
    db.query(QStringLiteral("SELECT p.id, p.name, coalesce(") + SellingStock::quantity()
                 + QStringLiteral(", 0), p.unit FROM products p"
                                  " WHERE p.archived = 0 AND p.id NOT IN ("
                            "SELECT i.product_id FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                            " WHERE s.created_at >= ? AND s.status = ?)"
                            " ORDER BY p.name, p.id LIMIT ?"),
             {cutoff, completed, ListCap}, [&](const SqlRow& row) {
                 rows.push_back({row.text(0), row.text(1), row.real(2), row.text(3), std::nullopt});
             });
    if (!rows.empty()) {
        // One grouped read for every candidate: the last completed sale of each, of any date.
        QHash<QString, StaleProduct*> byId;
        // The status goes first because its placeholder comes before those of the IN list.
        SqlArgs args {completed};
        QStringList marks;
        for (StaleProduct& row : rows) {
            // These pointers hold only while the vector neither grows nor is reordered, so the
            // sort has to wait until the query below has filled in the dates.
            byId.insert(row.productId, &row);
            // Arguments and marks grow together, one of each per row. ListCap keeps the statement
            // at 201 parameters at most, which matters because SQLite limits their number.
            args.emplace_back(row.productId);
            marks << QStringLiteral("?");
        }
        db.query(QStringLiteral("SELECT i.product_id, max(s.created_at) FROM sale_items i"
                                " JOIN sales s ON s.id = i.sale_id WHERE s.status = ? AND i.product_id IN (")
                     + marks.join(QLatin1Char(',')) + QStringLiteral(") GROUP BY i.product_id"),
                 args, [&](const SqlRow& row) {
                     // A product that has never had a completed sale gets no row from the grouped
                     // read, so its lastSaleAt stays empty.
                     if (StaleProduct* product = byId.value(row.text(0)))
                         product->lastSaleAt = row.dateTime(1);
                 });
    }
    std::sort(rows.begin(), rows.end(), [](const StaleProduct& a, const StaleProduct& b) {
        // Past this test either both rows have a date or neither does, so checking one side below
        // is enough before both are read.
        if (a.lastSaleAt.has_value() != b.lastSaleAt.has_value())
            return !a.lastSaleAt.has_value();
        if (a.lastSaleAt && *a.lastSaleAt != *b.lastSaleAt)
            return *a.lastSaleAt < *b.lastSaleAt;
        if (a.productName != b.productName)
            return a.productName < b.productName; // UTF-16 code units: capitals before small letters
        // The id settles what is still equal; std::sort does not keep the order of equal elements,
        // so without it their order would be unspecified.
        return a.productId < b.productId;
    });
    return rows;
}

std::vector<WeekdayTopProduct> ReportsRepository::topProductsByWeekday(int weekday, int weeks)
{
    SqlConnection& db = _context.database.connection();
    const qint64 cutoff = SqlValue::toUnixSeconds(windowStart(qint64(weeks) * 7 * SecondsPerDay));
    // Looks at sales of any status, since this only sets where the calendar ends. On an empty
    // table max() gives NULL, and the report is empty, as it is when the newest sale is older than
    // the window.
    const std::optional<SqlValue> newest = db.scalar(QStringLiteral("SELECT max(created_at) FROM sales"));
    if (!newest || newest->isNull() || newest->toInteger() < cutoff)
        return {};
    // Only the days of the chosen weekday are read, each as one range of the sales' creation time.
    const LocalCalendar calendar(cutoff, newest->toInteger());
    struct Totals
    {
        WeekdayTopProduct row;
        std::map<QDate, qint64> lastSaleOfDate;
    };
    // Holds positions in totals rather than pointers, because the vector may move its elements as
    // it grows.
    QHash<QString, qsizetype> indexOf;
    std::vector<Totals> totals;
    const QString sql = QStringLiteral(
        "SELECT i.product_id, p.name, p.unit, i.quantity, s.created_at"
        " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id JOIN products p ON p.id = i.product_id"
        " WHERE s.created_at >= ? AND s.created_at < ? AND s.status = ?");
    for (const LocalCalendar::Day& day : calendar.days()) {
        // A weekday outside 1 to 7 matches no day, so the result is empty.
        if (day.date.dayOfWeek() != weekday)
            continue;
        // The first day may begin before the window, so its range is cut to the cutoff. With two
        // weeks counted back from a Wednesday at 15:00, and sales up to today, Wednesday is read
        // on three dates: the oldest from 15:00 on, the middle one whole, and today.
        db.query(sql, {std::max(day.start, cutoff), day.end, completed}, [&](const SqlRow& row) {
            const QString productId = row.text(0);
            auto found = indexOf.constFind(productId);
            if (found == indexOf.constEnd()) {
                found = indexOf.insert(productId, qsizetype(totals.size()));
                totals.push_back({{productId, row.text(1), row.text(2), 0, 0, 0}, {}});
            }
            Totals& product = totals[std::size_t(*found)];
            product.row.totalQuantity += row.real(3);
            // The first sale of a date creates its entry at 0 and the maximum then raises it. The
            // map therefore ends up with one entry per selling date, and its size gives
            // sellingDays.
            qint64& last = product.lastSaleOfDate[day.date];
            last = std::max(last, row.integer(4));
        });
    }
    std::vector<WeekdayTopProduct> rows;
    rows.reserve(totals.size());
    for (Totals& product : totals) {
        qint64 minutes = 0;
        for (const auto& [date, seconds] : product.lastSaleOfDate)
            minutes += calendar.minuteOf(seconds);
        product.row.sellingDays = qint64(product.lastSaleOfDate.size());
        // Last sales at 19:30 and 19:41 are minutes 1,170 and 1,181; 2,351 / 2 gives 1,175, or
        // 19:35. The divisor is at least 1, because a product enters totals only through a sale.
        product.row.avgLastSaleMinute = int(minutes / product.row.sellingDays);
        rows.push_back(std::move(product.row));
    }
    // Ranks by average, not by total: 12 sold on a single date comes before 30 sold over three
    // dates.
    std::sort(rows.begin(), rows.end(), [](const WeekdayTopProduct& a, const WeekdayTopProduct& b) {
        const double averageA = a.averagePerDay();
        const double averageB = b.averagePerDay();
        if (averageA != averageB)
            return averageA > averageB;
        if (a.productName != b.productName)
            return a.productName < b.productName;
        return a.productId < b.productId;
    });
    // Cutting after the sort is what keeps the best averages; the SQL has no limit of its own.
    if (rows.size() > std::size_t(WeekdayTopCap))
        rows.resize(std::size_t(WeekdayTopCap));
    return rows;
}

std::vector<WeekdaySales> ReportsRepository::salesByWeekdayForProduct(const QString& productId, int weeks)
{
    SqlConnection& db = _context.database.connection();
    const qint64 cutoff = SqlValue::toUnixSeconds(windowStart(qint64(weeks) * 7 * SecondsPerDay));
    // The lines are held back because the calendar needs the newest sale time, known only once the
    // read is done.
    std::vector<std::pair<double, qint64>> lines; // quantity, created_at
    // Starting at the cutoff gives a valid one-day calendar when there are no sales.
    qint64 newest = cutoff;
    db.query(QStringLiteral("SELECT i.quantity, s.created_at FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                            " WHERE s.created_at >= ? AND s.status = ? AND i.product_id = ?"),
             {cutoff, completed, productId}, [&](const SqlRow& row) {
                 lines.emplace_back(row.real(0), row.integer(1));
                 newest = std::max(newest, row.integer(1));
             });
    const LocalCalendar calendar(cutoff, newest);
    std::vector<WeekdaySales> rows;
    // All seven rows are made up front, so a weekday without sales still appears with zeros, and
    // row index is weekday − 1.
    for (int weekday = 1; weekday <= 7; ++weekday)
        rows.push_back({weekday, 0, 0});
    // Sets count a date once however many lines fall on it: 2 and 3 sold on one Monday and 1 on
    // the next give a quantity of 6 over 2 selling days, an average of 3.
    std::vector<QSet<QDate>> dates(7);
    for (const auto& [quantity, seconds] : lines) {
        const QDate date = calendar.dateOf(seconds);
        const int index = date.dayOfWeek() - 1;
        rows[std::size_t(index)].totalQuantity += quantity;
        dates[std::size_t(index)].insert(date);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].sellingDays = dates[i].size();
    return rows;
}

std::vector<DepartmentSales> ReportsRepository::salesByDepartment(const QString& registerId)
{
    std::vector<DepartmentSales> rows;
    // The LEFT JOIN keeps lines whose product has no category or names one that does not exist.
    // Grouping by c.id, not by the product's category_id, puts both kinds into a single NULL
    // group.
    _context.database.connection().query(
        QStringLiteral("SELECT c.name, ") + boundedCentsSum(chargedSubtotal)
            + QStringLiteral(
                " FROM sale_items i JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id"
                " LEFT JOIN categories c ON c.id = p.category_id"
                " WHERE s.status = ? AND s.register_id = ? GROUP BY c.id ORDER BY 2 DESC, 1"),
        {completed, registerId}, [&](const SqlRow& row) {
            // The label is put in after SQL has sorted, so on equal revenue this group sorts as
            // NULL, which SQLite places before any name.
            const QString name = row.isNull(0) ? QStringLiteral("Sin departamento") : row.text(0);
            rows.push_back({name, row.integer(1)});
        });
    return rows;
}

} // namespace korvel
