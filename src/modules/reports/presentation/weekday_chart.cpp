/*
 * Asks for one product's weekday sales on construction and turns the answer into rows of name, bar
 * and average. The constructor shows chartOf()'s widget, or the error, in its view. The product
 * and the number of weeks are not kept, so another choice needs a new chart.
 */
#include "modules/reports/presentation/weekday_chart.h"

#include "modules/reports/application/report_quantity_text.h"
#include "modules/reports/presentation/report_tab_parts.h"
#include "services/app_services.h"
#include "services/report_caches.h"
#include "shared/widgets/async_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

/** Bars are drawn in thousandths of the best day. */
constexpr int BarSteps = 1000;

} // namespace

WeekdayChart::WeekdayChart(AppServices& services, const QString& productId, const QString& unit, int weeks,
                           QWidget* parent)
    : QWidget(parent)
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("weekdayChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(_view);
    whenAnswered(
        services.reportCaches().weekdaySales(productId, weeks), this,
        [this, unit](const std::vector<WeekdaySales>& days) {
            _view->setContent(chartOf(days, unit));
            _view->showContent();
        },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

QWidget* WeekdayChart::chartOf(const std::vector<WeekdaySales>& days, const QString& unit)
{
    double best = 0;
    // The best average is found first because the length of each bar depends on it.
    for (const WeekdaySales& day : days)
        best = std::max(best, day.averagePerDay());
    // With no days, or averages of 0 throughout, best stays 0; leaving here also keeps the
    // division below from dividing by zero.
    if (best <= 0)
        return reportNote(QStringLiteral("Este producto no registra ventas en el periodo elegido."),
                          QStringLiteral("chartEmptyLabel"));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (const WeekdaySales& day : days) {
        // The row comes from the weekday, not from the position in the list: Monday (1) goes to
        // row 0 and Sunday (7) to row 6, in whatever order the days arrive.
        const int row = day.weekday - 1;
        const double average = day.averagePerDay();
        grid->addWidget(new QLabel(weekdayName(day.weekday)), row, 0);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("weekdayBar"));
        bar->setRange(0, BarSteps);
        // With a best average of 8, a day averaging 6 gets 6 / 8 * 1000 = 750 steps, and the best
        // day fills its bar with 1000.
        bar->setValue(int(std::lround(average / best * BarSteps)));
        bar->setTextVisible(false);
        grid->addWidget(bar, row, 1);
        auto* value = new QLabel(day.sellingDays > 0 ? QStringLiteral("Prom. ") + stockLabel(unit, average)
                                                     : QStringLiteral("Sin venta"));
        value->setObjectName(QStringLiteral("weekdayValueLabel"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 2);
    }
    column->addLayout(grid);
    column->addWidget(reportNote(QStringLiteral("Promedio por día de la semana según las fechas en que sí hubo venta."
                                                " Úsalo para decidir cuánto pedir a tu proveedor.")));
    return box;
}

} // namespace korvel
