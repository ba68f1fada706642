#pragma once

#include "repositories/reports_repository.h"

#include <QWidget>
#include <vector>

namespace korvel {

class AppServices;
class AsyncView;

/**
 * The average per selling day of one product on each day of the week, Monday first, as bars scaled to
 * the best day; "Sin venta" for a day without sales, and one line instead of the bars when the product
 * sold nothing in the window.
 */
class WeekdayChart : public QWidget
{
    Q_OBJECT

public:
    WeekdayChart(AppServices& services, const QString& productId, const QString& unit, int weeks,
                 QWidget* parent = nullptr);

    /** The bars and their texts of @p days (seven rows), without reading anything. */
    static QWidget* chartOf(const std::vector<WeekdaySales>& days, const QString& unit);

private:
    AsyncView* _view;
};

} // namespace korvel
