#pragma once

#include "modules/reports/application/report_range.h"
#include "repositories/reports_repository.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;

/**
 * "Reportes": today's sales of this register, then the profit, best sellers and cashiers of a date
 * range (the last 30 days until one is chosen), the low-stock list and the CSV export of the range.
 * Each answer comes from the container's report caches. Nothing is read before the tab first shows; when
 * the caches drop their answers (the data changed) the range and the low-stock list are marked out of
 * date and read again once the till is quiet (ReportRefresh), or when the tab comes back into view.
 * The export writes exactly what is on screen; Ctrl+E runs it while the tab is shown.
 */
class RangeReportsTab : public QWidget
{
    Q_OBJECT

public:
    explicit RangeReportsTab(AppServices& services, QWidget* parent = nullptr);

    const ReportRange& range() const { return _range; }
    /** Shows @p range (a preset or a custom choice). */
    void setRange(const ReportRange& range);
    /** Where the export writes "Korvel POS Reportes" (the user's Documents folder when empty). */
    void setDocumentsFolder(const QString& folder) { _documentsFolder = folder; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildRangeSelector();
    void pickPreset(int days);
    void pickCustomRange();
    void loadToday();
    void loadRange();
    void loadLowStock();
    /** One of the range's three parts (profit, best sellers, cashiers) is on screen: the progress follows. */
    void rangePartDone();
    void showRangeProgress();
    void showProfit(const ProfitSummary& profit);
    void showTopProducts(const std::vector<TopSellingProduct>& products);
    void showCashiers(const std::vector<CashierPerformance>& cashiers);
    void showLowStock(const std::vector<LowStockProduct>& products);
    void exportCsv();

    AppServices& _services;
    ReportRange _range;
    /** The bounds of the range on screen, fixed when it was loaded. */
    QDateTime _from;
    QDateTime _to;
    QString _documentsFolder;
    /** Grows with each range change, so that answers of an earlier range are dropped. */
    int _generation = 0;
    /** How many of the range's three parts are on screen. */
    int _rangePartsDone = 0;
    std::optional<ProfitSummary> _profit;
    std::optional<std::vector<TopSellingProduct>> _topProducts;
    std::optional<std::vector<CashierPerformance>> _cashiers;

    AsyncView* _todayView;
    QPushButton* _sevenDays;
    QPushButton* _thirtyDays;
    QPushButton* _customRange;
    QLabel* _rangeProgress;
    QLabel* _profitNote;
    AsyncView* _profitView;
    QLabel* _topTitle;
    AsyncView* _topView;
    QLabel* _cashiersTitle;
    AsyncView* _cashiersView;
    AsyncView* _lowStockView;
    BusyButton* _export;
};

} // namespace korvel
