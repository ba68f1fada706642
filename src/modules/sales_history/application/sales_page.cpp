/*
 * Runs the sales search, then fills in what the rows need besides the sales: one grouped query
 * sums the quantities of all found sales, and each cashier's name is looked up by id.
 */
#include "modules/sales_history/application/sales_page.h"

#include "repositories/repositories.h"
#include "repositories/user_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvel {

SalesPage readSalesPage(Repositories& repositories, const SalesSearch& search)
{
    SalesPage page;
    page.sales = repositories.sales().search(search);
    // Without sales the later queries have nothing to look up.
    if (page.sales.empty())
        return page;
    QJsonArray ids;
    // A set, so a cashier with many sales is looked up once.
    QSet<QString> users;
    for (const Sale& sale : page.sales) {
        ids.append(sale.id);
        users.insert(sale.userId);
    }
    SqlConnection& db = repositories.database().connection();
    // Every value is bound: the ids travel as one JSON text.
    db.query(QStringLiteral("SELECT sale_id, total(quantity) FROM sale_items"
                            " WHERE sale_id IN (SELECT value FROM json_each(?)) GROUP BY sale_id"),
             {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))},
             [&](const SqlRow& row) { page.articles.insert(row.text(0), row.real(1)); });
    for (const QString& id : users) {
        if (const std::optional<User> user = repositories.users().getById(id))
            page.cashierNames.insert(id, user->name);
    }
    return page;
}

QSet<QString> salesPageTables()
{
    QSet<QString> tables = SalesRepository::searchTables();
    tables.unite(UserRepository::watchedTables());
    return tables;
}

} // namespace korvel
