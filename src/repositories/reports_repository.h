#pragma once

#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/**
 * What a date range earned: the line revenue of its completed sales minus the refunds of returns made
 * in the range, the cost of what was sold minus the cost of what came back (cents), and how many sold
 * lines had no cost captured (they add revenue but no cost).
 */
struct ProfitSummary
{
    qint64 revenueCents = 0;
    qint64 costCents = 0;
    qint64 itemsWithoutCost = 0;

    /** (revenue − cost) / revenue × 100; nothing at revenue 0 (a negative revenue still gives one). */
    std::optional<double> marginPercent() const;

    bool operator==(const ProfitSummary&) const = default;
};

/** One cashier's completed sales: how many and their charged total (before returns), in cents. */
struct CashierPerformance
{
    QString cashierName;
    qint64 salesCount = 0;
    qint64 revenueCents = 0;

    bool operator==(const CashierPerformance&) const = default;
};

/** A best seller of a range: its current name, the quantity sold and the line revenue in cents. */
struct TopSellingProduct
{
    QString productName;
    double quantitySold = 0;
    qint64 revenueCents = 0;

    bool operator==(const TopSellingProduct&) const = default;
};

/** A product at or below the minimum stock set for it. */
struct LowStockProduct
{
    QString productName;
    double stockQuantity = 0;
    double minStockQuantity = 0;

    bool operator==(const LowStockProduct&) const = default;
};

/** A product without completed sales in a window: its stock (0 without a stock row) and last sale ever. */
struct StaleProduct
{
    QString productId;
    QString productName;
    double stockQuantity = 0;
    QString unit;
    std::optional<QDateTime> lastSaleAt;

    bool operator==(const StaleProduct&) const = default;
};

/**
 * How one product sells on one day of the week: the quantity over the window, the number of dates it
 * sold on, and the mean (fraction dropped) of its last sale's minute after local midnight on those dates.
 */
struct WeekdayTopProduct
{
    QString productId;
    QString productName;
    QString unit;
    double totalQuantity = 0;
    qint64 sellingDays = 0;
    int avgLastSaleMinute = 0;

    /** "HH:mm" of avgLastSaleMinute (1,175 gives 19:35). */
    QString avgLastSaleLabel() const;
    /** totalQuantity per selling day; 0 without selling days. */
    double averagePerDay() const;

    bool operator==(const WeekdayTopProduct&) const = default;
};

/** One day of the week (1 = Monday … 7 = Sunday) of one product: quantity and number of selling dates. */
struct WeekdaySales
{
    int weekday = 1;
    double totalQuantity = 0;
    qint64 sellingDays = 0;

    /** totalQuantity per selling day; 0 without selling days. */
    double averagePerDay() const;

    bool operator==(const WeekdaySales&) const = default;
};

/** The line revenue of completed sales of one department (the product's category), in cents. */
struct DepartmentSales
{
    QString departmentName;
    qint64 revenueCents = 0;

    bool operator==(const DepartmentSales&) const = default;
};

/**
 * Read-only questions over the sales, for the shift report and the reports screen. Never writes.
 *
 * Only completed sales count; a line earns its charged subtotal when set, else its subtotal. Ranges are
 * half-open [from, to) on the sale's creation time; the windows that count back from now (stale
 * products, weekdays) start N × 24 hours before the repository clock's now and have no upper bound.
 * Products are named by their current name. Where sort keys are equal, rows follow by name, then id.
 */
class ReportsRepository
{
public:
    explicit ReportsRepository(const RepositoryContext& context);

    /** The tables any read below depends on: a committed write to one of them can change its answer. */
    static QSet<QString> reportsTables();

    /** Revenue, cost and lines without cost of [from, to); returns made in the range are taken off. */
    ProfitSummary profitSummary(const QDateTime& from, const QDateTime& to);
    /** The completed sales of [from, to) per cashier, largest total first; sales of unknown users drop out. */
    std::vector<CashierPerformance> salesByCashier(const QDateTime& from, const QDateTime& to);
    /** The completed sales of one shift per cashier, largest total first; sales of unknown users drop out. */
    std::vector<CashierPerformance> salesByCashierForRegister(const QString& registerId);
    /** The @p limit products of [from, to) with the most line revenue, largest first (returns not counted). */
    std::vector<TopSellingProduct> topSellingProducts(const QDateTime& from, const QDateTime& to, int limit = 10);
    /** Up to 200 products, not archived, whose stock row is at or below their minimum; by name, then id. */
    std::vector<LowStockProduct> lowStockProducts();
    /**
     * Up to 200 products, not archived, without a completed sale in the last @p days × 24 hours: those
     * never sold first (by name), then by their last sale, oldest first.
     */
    std::vector<StaleProduct> staleProducts(int days);
    /**
     * The 10 products that sell most per selling day on @p weekday (1 = Monday) in the last @p weeks
     * × 7 × 24 hours, by local date and time of the sale.
     */
    std::vector<WeekdayTopProduct> topProductsByWeekday(int weekday, int weeks);
    /** Seven rows, Monday first, of one product's completed sales in the last @p weeks × 7 × 24 hours. */
    std::vector<WeekdaySales> salesByWeekdayForProduct(const QString& productId, int weeks);
    /**
     * The line revenue (charged subtotal, else subtotal) of one shift's completed sales per product
     * category, largest first; products without a known category are summed as "Sin departamento".
     */
    std::vector<DepartmentSales> salesByDepartment(const QString& registerId);

    /** The most rows lowStockProducts and staleProducts give. */
    static constexpr int ListCap = 200;
    /** The most rows topProductsByWeekday gives. */
    static constexpr int WeekdayTopCap = 10;

private:
    QDateTime windowStart(qint64 seconds) const;

    const RepositoryContext& _context;
};

} // namespace korvel
