/*
 * Reads and writes the prices agreed per client and product. setPrice() looks for the pair's row
 * and updates it or inserts one, and priceFor() picks its row by the same order, so a price just
 * set is the one read next. The joined list supplies the price rows whose ids removePrice() takes.
 */
#include "repositories/client_pricing_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/joined_rows.h"

namespace korvel {

ClientPricingRepository::ClientPricingRepository(const RepositoryContext& context)
    : _context(context)
    , _database(context.database)
{ }

std::optional<qint64> ClientPricingRepository::priceFor(const QString& clientId, const QString& productId)
{
    // The newest agreement wins should an older row for the same pair have survived.
    const std::optional<SqlValue> price = _database.connection().scalar(
        QStringLiteral("SELECT price_cents FROM client_product_prices WHERE client_id = ? AND product_id = ?"
                       " ORDER BY updated_at DESC, rowid DESC LIMIT 1"),
        {clientId, productId});
    // No row and a price of 0 must stay distinct, so absence is not turned into a number.
    if (!price)
        return std::nullopt;
    return price->toInteger();
}

void ClientPricingRepository::setPrice(const QString& clientId, const QString& productId, qint64 priceCents)
{
    // Checked before the transaction opens, so a refused price touches nothing.
    EntryBounds::requirePrice(priceCents);
    SqlConnection& db = _database.connection();
    // One transaction, so the look-up and the write see the same rows.
    db.transaction([&] {
        // Must sort as priceFor() does; otherwise, with two rows for a pair, the update could land
        // on the one that is not read.
        const std::optional<SqlValue> existingId
            = db.scalar(QStringLiteral("SELECT id FROM client_product_prices WHERE client_id = ? AND product_id = ?"
                                       " ORDER BY updated_at DESC, rowid DESC LIMIT 1"),
                        {clientId, productId});
        const QDateTime now = _context.clock.now();
        if (existingId) {
            ClientProductPricesCompanion change;
            change.priceCents = priceCents;
            change.updatedAt = now;
            db.update(ClientProductPricesTable(), change, QStringLiteral("id = ?"), {existingId->toText()});
            // Ends the lambda only, so the update still commits and the insert below is skipped.
            return;
        }
        ClientProductPricesCompanion row
            = ClientProductPricesCompanion::insert(newRowId(), clientId, productId, priceCents);
        row.createdAt = now;
        row.updatedAt = now;
        db.insert(ClientProductPricesTable(), row);
    });
}

void ClientPricingRepository::removePrice(const QString& priceId)
{
    _database.connection().execute(QStringLiteral("DELETE FROM client_product_prices WHERE id = ?"), {priceId});
}

std::vector<ClientProductPriceWithProduct> ClientPricingRepository::watchForClient(const QString& clientId)
{
    // One read per call; staying live is up to whoever runs it again. The inner join leaves out a
    // price whose product row is gone, and rowid settles the order of products with equal names.
    std::vector<ClientProductPriceWithProduct> result;
    for (auto& [price, product] : selectJoined(
             _database.connection(), ClientProductPricesTable(QStringLiteral("cp")), ProductsTable(QStringLiteral("p")),
             QStringLiteral(" FROM client_product_prices cp JOIN products p ON p.id = cp.product_id"
                            " WHERE cp.client_id = ? ORDER BY p.name COLLATE BINARY, cp.rowid"),
             {clientId}))
        result.push_back({std::move(price), std::move(product)});
    return result;
}

} // namespace korvel
