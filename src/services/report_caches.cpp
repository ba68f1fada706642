/*
 * Looks up the arguments of each report as a key in that report's own map of futures and starts a
 * bulk read only when the key is absent. The future is stored before the read ends, so later
 * callers share it. A change to a table the reports use empties the maps and then signals the
 * screens.
 */
#include "services/report_caches.h"

namespace korvel {

ReportCaches::ReportCaches(RepositoryRunner& db)
    : _db(db)
{
    // With this as the context, the drop runs on this object's thread, which matters because the
    // maps have no lock.
    connect(&db.worker(), &DatabaseWorker::tablesChanged, this, [this](const TableChanges& changes) {
        if (changes.intersects(ReportsRepository::reportsTables()))
            dropAll();
    });
}

QFuture<ProfitSummary> ReportCaches::profitSummary(const QDateTime& from, const QDateTime& to)
{
    return _profit.get(_db, {from, to}, [from, to](Repositories& r) { return r.reports().profitSummary(from, to); });
}

QFuture<std::vector<CashierPerformance>> ReportCaches::salesByCashier(const QDateTime& from, const QDateTime& to)
{
    return _cashiers.get(_db, {from, to}, [from, to](Repositories& r) { return r.reports().salesByCashier(from, to); });
}

QFuture<std::vector<TopSellingProduct>> ReportCaches::topSellingProducts(const QDateTime& from, int limit,
                                                                         const QDateTime& to)
{
    // The key holds limit before to, while the repository call takes it last.
    return _topSelling.get(_db, {from, limit, to}, [from, limit, to](Repositories& r) {
        return r.reports().topSellingProducts(from, to, limit);
    });
}

QFuture<std::vector<LowStockProduct>> ReportCaches::lowStockProducts()
{
    // This report has no arguments, so the constant 0 is its single key.
    return _lowStock.get(_db, 0, [](Repositories& r) { return r.reports().lowStockProducts(); });
}

QFuture<std::vector<StaleProduct>> ReportCaches::staleProducts(int days)
{
    return _stale.get(_db, days, [days](Repositories& r) { return r.reports().staleProducts(days); });
}

QFuture<std::vector<WeekdayTopProduct>> ReportCaches::weekdayTopProducts(int weekday, int weeks)
{
    return _weekdayTop.get(_db, {weekday, weeks}, [weekday, weeks](Repositories& r) {
        return r.reports().topProductsByWeekday(weekday, weeks);
    });
}

QFuture<std::vector<WeekdaySales>> ReportCaches::weekdaySales(const QString& productId, int weeks)
{
    return _weekdaySales.get(_db, {productId, weeks}, [productId, weeks](Repositories& r) {
        return r.reports().salesByWeekdayForProduct(productId, weeks);
    });
}

void ReportCaches::invalidateStaleProducts()
{
    // No signal is emitted here, so the caller has to ask again itself.
    _stale.clear();
}

void ReportCaches::dropAll()
{
    // The maps are emptied before the signal, or a screen asking again from its slot would get an
    // old answer. Futures already handed out still deliver their result.
    _profit.clear();
    _cashiers.clear();
    _topSelling.clear();
    _lowStock.clear();
    _stale.clear();
    _weekdayTop.clear();
    _weekdaySales.clear();
    Q_EMIT answersDropped();
}

} // namespace korvel
