#pragma once

#include "database/tables/sales_table.h"
#include "repositories/sales_repository.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace korvel {

class Repositories;

/** One answer of the history's search: the sales with their article counts and their cashiers' names. */
struct SalesPage
{
    std::vector<Sale> sales;
    QHash<QString, double> articles;
    QHash<QString, QString> cashierNames;
};

/** The history's page for @p search: SalesRepository::search, then the lines' quantities and the names. */
SalesPage readSalesPage(Repositories& repositories, const SalesSearch& search);

/** The tables readSalesPage() reads; the page is read again when one of them changes. */
QSet<QString> salesPageTables();

} // namespace korvel
