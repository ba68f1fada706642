/*
 * Builds the SQL that decides where a product's stock is read from, and runs it for one product or
 * many. sellsFromFamily() is the condition, quantity() wraps it in a CASE that picks the family
 * pool or the product's own row, and the lookups embed these texts, so their queries must name the
 * products row p.
 */
#include "repositories/selling_stock.h"

#include "korvel_core_sql/sql_connection.h"
#include "repositories/json_id_list.h"

namespace korvel {

QString SellingStock::sellsFromFamily()
{
    // A medicine keeps its stock in its lots whatever its mode says; without a family there is no pool.
    return QStringLiteral("(p.inventory_mode = 'shared' AND coalesce(p.family_id, '') <> ''"
                          " AND NOT EXISTS (SELECT 1 FROM medicine_products m WHERE m.product_id = p.id))");
}

QString SellingStock::quantity()
{
    return QStringLiteral("(CASE WHEN ") + sellsFromFamily()
        + QStringLiteral(" THEN (SELECT b.quantity FROM family_stock b WHERE b.family_id = p.family_id)"
                         " ELSE (SELECT s.quantity FROM product_stock s WHERE s.product_id = p.id) END)");
}

QSet<QString> SellingStock::tables()
{
    // Has to follow the FROM clauses above: medicine_products is read only inside the condition of
    // sellsFromFamily().
    return {QStringLiteral("products"), QStringLiteral("product_stock"), QStringLiteral("family_stock"),
            QStringLiteral("medicine_products")};
}

std::optional<QString> SellingStock::familyOf(SqlConnection& db, const QString& productId)
{
    const std::optional<SqlValue> familyId = db.scalar(
        QStringLiteral("SELECT p.family_id FROM products p WHERE p.id = ? AND ") + sellsFromFamily(), {productId});
    if (!familyId || familyId->isNull())
        return std::nullopt;
    return familyId->toText();
}

double SellingStock::quantityOf(SqlConnection& db, const QString& productId)
{
    const std::optional<SqlValue> quantity
        = db.scalar(QStringLiteral("SELECT ") + SellingStock::quantity() + QStringLiteral(" FROM products p WHERE p.id = ?"),
                    {productId});
    return quantity && !quantity->isNull() ? quantity->toReal() : 0.0;
}

QHash<QString, double> SellingStock::quantitiesOf(SqlConnection& db, const QStringList& productIds)
{
    QHash<QString, double> quantities;
    // The ids travel as one JSON array in a single parameter, so the statement text is the same
    // for any number of them, and a repeated id still yields one row.
    db.query(QStringLiteral("SELECT p.id, ") + quantity()
                 + QStringLiteral(" FROM products p WHERE p.id IN (SELECT value FROM json_each(?))"),
             {jsonIdList(productIds)}, [&](const SqlRow& row) {
                 // NULL here means a known product without a stock row, which gets 0.0.
                 quantities.insert(row.text(0), row.isNull(1) ? 0.0 : row.real(1));
             });
    return quantities;
}

} // namespace korvel
