#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

class SqlConnection;

/**
 * Which stock a product sells from, written once: a product whose mode is "shared" with a family (and that
 * is not a lot-controlled medicine) sells from its family's pool; every other product, a "shared" one that
 * names no family included, sells from its own stock row. Moves, the till, the reports, the watched lists and the
 * catalogue file all read "the stock of a product" through it. The SQL texts read a `products` row named `p`.
 */
class SellingStock
{
public:
    /** SQL condition: `p` sells from its family's pool. */
    static QString sellsFromFamily();
    /** SQL value: the quantity `p` sells from, NULL while that stock has no row. */
    static QString quantity();
    /** The tables that quantity() reads, for watching. */
    static QSet<QString> tables();

    /** The family whose pool the product sells from, or nothing when it has none or keeps its own stock. */
    static std::optional<QString> familyOf(SqlConnection& db, const QString& productId);
    /** The quantity the product sells from, 0 while that stock has no row or the product is unknown. */
    static double quantityOf(SqlConnection& db, const QString& productId);
    /** quantityOf each of @p productIds, read in one statement; unknown products are absent. */
    static QHash<QString, double> quantitiesOf(SqlConnection& db, const QStringList& productIds);
};

} // namespace korvel
