#pragma once

#include "repositories/reports_repository.h"
#include "repositories/repository_runner.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <map>
#include <tuple>

namespace korvel {

/**
 * The answers of the report reads, one per key: a key read once gives the same answer (or the same
 * failure) when it is asked again, until a committed write touches a table the reports read (a sale, a
 * return, a stock move, a renamed product...); then every answer is dropped, answersDropped() tells the
 * screens, and each key reads afresh. An archive clears the stale-product answers too. Asking for a key
 * whose read is still running shares that read. The reads run on the read pool (RepositoryRunner::read),
 * so a sale never waits for a report, and no sale restarts one. UI thread only.
 */
class ReportCaches : public QObject
{
    Q_OBJECT

public:
    explicit ReportCaches(RepositoryRunner& db);

    /** A half-open range of creation times, [from, to). */
    using Range = std::tuple<QDateTime, QDateTime>;

    QFuture<ProfitSummary> profitSummary(const QDateTime& from, const QDateTime& to);
    QFuture<std::vector<CashierPerformance>> salesByCashier(const QDateTime& from, const QDateTime& to);
    QFuture<std::vector<TopSellingProduct>> topSellingProducts(const QDateTime& from, int limit, const QDateTime& to);
    QFuture<std::vector<LowStockProduct>> lowStockProducts();
    QFuture<std::vector<StaleProduct>> staleProducts(int days);
    QFuture<std::vector<WeekdayTopProduct>> weekdayTopProducts(int weekday, int weeks);
    QFuture<std::vector<WeekdaySales>> weekdaySales(const QString& productId, int weeks);

    /** Forgets every stale-product answer (after an archive), so each number of days reads afresh. */
    void invalidateStaleProducts();

Q_SIGNALS:
    /** Every answer was dropped because the data behind the reports changed: shown figures are old. */
    void answersDropped();

private:
    void dropAll();

    template <typename Key, typename Value> class Family
    {
    public:
        template <typename Read> QFuture<Value> get(RepositoryRunner& db, const Key& key, Read read)
        {
            const auto found = _answers.find(key);
            if (found != _answers.end())
                return found->second;
            // Reports read over ranges of up to years: bulk, never ahead of the till's own reads.
            QFuture<Value> answer = db.readBulk(std::move(read)).future();
            _answers.emplace(key, answer);
            return answer;
        }
        void clear() { _answers.clear(); }

    private:
        std::map<Key, QFuture<Value>> _answers;
    };

    RepositoryRunner& _db;
    Family<Range, ProfitSummary> _profit;
    Family<Range, std::vector<CashierPerformance>> _cashiers;
    Family<std::tuple<QDateTime, int, QDateTime>, std::vector<TopSellingProduct>> _topSelling;
    Family<int, std::vector<LowStockProduct>> _lowStock;
    Family<int, std::vector<StaleProduct>> _stale;
    Family<std::tuple<int, int>, std::vector<WeekdayTopProduct>> _weekdayTop;
    Family<std::tuple<QString, int>, std::vector<WeekdaySales>> _weekdaySales;
};

/**
 * Hands the answer of @p future to onValue, or its failure to onError, on @p receiver's thread: at once
 * when it is already there (a cached answer shows without a loading frame), else when it arrives and
 * only while @p receiver lives.
 */
template <typename Result, typename OnValue, typename OnError>
void whenAnswered(QFuture<Result> future, QObject* receiver, OnValue onValue, OnError onError)
{
    if (future.isFinished()) {
        if (!takeFailure(future, [&](const KorvelError& error) { onError(error); }))
            onValue(future.result());
        return;
    }
    deliver(std::move(future), receiver, std::move(onValue), std::function<void(const KorvelError&)>(onError));
}

} // namespace korvel
