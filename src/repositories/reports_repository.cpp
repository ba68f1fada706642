#include "repositories/reports_repository.h"

#include "database/korvel_database.h"

namespace korvel {

ReportsRepository::ReportsRepository(const RepositoryContext& context)
    : _context(context)
{ }

std::vector<CashierPerformance> ReportsRepository::salesByCashierForRegister(const QString& registerId)
{
    std::vector<CashierPerformance> rows;
    _context.database.connection().query(
        QStringLiteral("SELECT u.name, count(s.id), coalesce(sum(s.total_cents), 0) FROM sales s"
                       " JOIN users u ON u.id = s.user_id WHERE s.status = ? AND s.register_id = ?"
                       " GROUP BY s.user_id ORDER BY 3 DESC"),
        {QStringLiteral("completed"), registerId}, [&](const SqlRow& row) {
            rows.push_back({row.text(0), row.integer(1), row.integer(2)});
        });
    return rows;
}

std::vector<DepartmentSales> ReportsRepository::salesByDepartment(const QString& registerId)
{
    std::vector<DepartmentSales> rows;
    _context.database.connection().query(
        QStringLiteral("SELECT c.name, coalesce(sum(coalesce(i.charged_subtotal_cents, i.subtotal_cents)), 0)"
                       " FROM sale_items i JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id"
                       " LEFT JOIN categories c ON c.id = p.category_id"
                       " WHERE s.status = ? AND s.register_id = ? GROUP BY p.category_id ORDER BY 2 DESC"),
        {QStringLiteral("completed"), registerId}, [&](const SqlRow& row) {
            const QString name = row.isNull(0) ? QStringLiteral("Sin departamento") : row.text(0);
            rows.push_back({name, row.integer(1)});
        });
    return rows;
}

} // namespace korvel
