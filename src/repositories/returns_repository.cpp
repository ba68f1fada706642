#include "repositories/returns_repository.h"

#include "database/korvel_database.h"

namespace korvel {

ReturnsRepository::ReturnsRepository(const RepositoryContext& context)
    : _context(context)
{ }

std::vector<RegisterReturnDetail> ReturnsRepository::watchDetailsForRegister(const QString& registerId)
{
    std::vector<RegisterReturnDetail> details;
    std::optional<ColumnIndexes> indexes;
    _context.database.connection().query(
        QStringLiteral("SELECT s.folio, u.name, r.* FROM sale_returns r JOIN sales s ON s.id = r.sale_id"
                       " JOIN users u ON u.id = r.user_id WHERE r.register_id = ?"
                       " ORDER BY r.created_at DESC, r.rowid DESC"),
        {registerId}, [&](const SqlRow& row) {
            if (!indexes)
                indexes = resolveColumns(row, SaleReturnsTable::declaration());
            details.push_back({SaleReturnsTable::mapRow(RowReader(row, *indexes)), row.text(0), row.text(1)});
        });
    return details;
}

QSet<QString> ReturnsRepository::detailsForRegisterTables()
{
    return {QStringLiteral("sale_returns"), QStringLiteral("sales"), QStringLiteral("users")};
}

} // namespace korvel
