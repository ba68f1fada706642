#pragma once

#include "database/tables/cash_registers_table.h"
#include "repositories/register_totals.h"

#include <QWidget>
#include <vector>

namespace korvel {

class AppServices;
class AsyncView;

/**
 * "Corte general": today's figures summed over every register, then one row per shift opened today
 * (open or closed) with its opener, times and sales. Embedded in the reports screen; a row opens the
 * shift's full report.
 */
class DailySummaryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DailySummaryScreen(AppServices& services, QWidget* parent = nullptr);

    /** One shift of today with what its row shows. */
    struct ShiftRow
    {
        CashRegister shift;
        RegisterTotals totals;
        QString openerName;
    };
    struct Day
    {
        std::vector<ShiftRow> shifts;
        RegisterTotals totals;
        qint64 expectedCash = 0;
    };

private:
    void showDay(const Day& day);
    QWidget* shiftRow(const ShiftRow& row);

    AppServices& _services;
    AsyncView* _view;
};

} // namespace korvel
