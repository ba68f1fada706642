#pragma once

#include "database/tables/sale_returns_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

/** A return row with the folio of its sale and the name of the user who registered it. */
struct RegisterReturnDetail
{
    SaleReturn saleReturn;
    QString saleFolio;
    QString userName;
};

/** The returns of the sales (sale_returns). */
class ReturnsRepository
{
public:
    explicit ReturnsRepository(const RepositoryContext& context);

    /**
     * The returns registered on one shift, newest first, with their sale's folio and user's name;
     * returns whose sale or user row is missing are left out.
     */
    std::vector<RegisterReturnDetail> watchDetailsForRegister(const QString& registerId);
    /** The tables watchDetailsForRegister() reads. */
    static QSet<QString> detailsForRegisterTables();

private:
    const RepositoryContext& _context;
};

} // namespace korvel
