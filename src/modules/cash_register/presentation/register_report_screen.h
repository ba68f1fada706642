#pragma once

#include "modules/cash_register/application/register_report.h"

#include <QSet>
#include <QWidget>
#include <functional>

namespace korvel {

class AppServices;
class Repositories;
class AsyncView;

/**
 * "Corte de turno": the full report of one shift, live. Embedded it is the report body alone (inside
 * the closing and shift-change screens); otherwise a page with its title bar. The sums by cashier and
 * by department are read once when the screen is built; every other figure follows the shift's writes.
 */
class RegisterReportScreen : public QWidget
{
    Q_OBJECT

public:
    RegisterReportScreen(AppServices& services, const CashRegister& shift, bool embedded, QWidget* parent = nullptr);

    /** Pushes a page of its own for @p shift on the root navigator of @p context. */
    static void push(QWidget* context, AppServices& services, const CashRegister& shift);

    /** The rows last shown (empty before the first load). */
    const std::optional<RegisterReport>& report() const { return _report; }

    /** What the report loads of a shift on the database worker, except the once-read sums. */
    static std::function<RegisterReportInput(Repositories&)> loader(const CashRegister& shift);
    /** The tables loader() reads. */
    static QSet<QString> loaderTables();

private:
    void show(RegisterReportInput input);

    AsyncView* _view;
    std::vector<DepartmentSales> _departments;
    std::vector<CashierPerformance> _cashiers;
    std::optional<RegisterReportInput> _latest;
    std::optional<RegisterReport> _report;
};

} // namespace korvel
