#pragma once

#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

/** One cashier's completed sales: how many and their charged total (before returns), in cents. */
struct CashierPerformance
{
    QString cashierName;
    qint64 salesCount = 0;
    qint64 revenueCents = 0;

    bool operator==(const CashierPerformance&) const = default;
};

/** The line revenue of completed sales of one department (the product's category), in cents. */
struct DepartmentSales
{
    QString departmentName;
    qint64 revenueCents = 0;

    bool operator==(const DepartmentSales&) const = default;
};

/** Read-only questions over the sales, for the shift report and the reports screen. Never writes. */
class ReportsRepository
{
public:
    explicit ReportsRepository(const RepositoryContext& context);

    /** The completed sales of one shift per cashier, largest total first; sales of unknown users drop out. */
    std::vector<CashierPerformance> salesByCashierForRegister(const QString& registerId);
    /**
     * The line revenue (charged subtotal, else subtotal) of one shift's completed sales per product
     * category, largest first; products without a known category are summed as "Sin departamento".
     */
    std::vector<DepartmentSales> salesByDepartment(const QString& registerId);

private:
    const RepositoryContext& _context;
};

} // namespace korvel
