#pragma once

#include "repositories/reports_repository.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QButtonGroup;

namespace korvel {

class AppServices;
class AsyncView;
class SegmentedChoice;

/**
 * "Por día de semana": for one day of the week and the last 2, 4 or 8 weeks, the products that sell
 * most per selling day, with the usual time of their last sale that day; a product opens its chart of
 * the seven days. Opens on today's day and 4 weeks.
 */
class WeekdaySalesTab : public QWidget
{
    Q_OBJECT

public:
    explicit WeekdaySalesTab(AppServices& services, QWidget* parent = nullptr);

    int weekday() const { return _weekday; }
    int weeks() const { return _weeks; }
    const std::optional<QString>& expandedProduct() const { return _expanded; }

    /** Chooses the day (1 = Monday) and closes any open product, as its chip does. */
    void setWeekday(int weekday);
    /** Chooses 2, 4 or 8 weeks; an open product stays open. */
    void setWeeks(int weeks);
    /** Opens @p productId's chart, or closes it when it is the open one. */
    void toggleProduct(const QString& productId);

private:
    void load();
    void showRanking();
    QWidget* productCard(const WeekdayTopProduct& product);

    AppServices& _services;
    int _weekday;
    int _weeks = 4;
    std::optional<QString> _expanded;
    int _generation = 0;
    std::optional<std::vector<WeekdayTopProduct>> _ranking;
    QButtonGroup* _days;
    SegmentedChoice* _weeksChoice;
    AsyncView* _view;
};

} // namespace korvel
