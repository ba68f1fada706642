#include "repositories/client_pricing_repository.h"

#include "database/korvel_database.h"

namespace korvel {

ClientPricingRepository::ClientPricingRepository(KorvelDatabase& database)
    : _database(database)
{ }

std::optional<qint64> ClientPricingRepository::priceFor(const QString& clientId, const QString& productId)
{
    // The newest agreement wins should an older row for the same pair have survived.
    const std::optional<SqlValue> price = _database.connection().scalar(
        QStringLiteral("SELECT price_cents FROM client_product_prices WHERE client_id = ? AND product_id = ?"
                       " ORDER BY updated_at DESC, rowid DESC LIMIT 1"),
        {clientId, productId});
    if (!price)
        return std::nullopt;
    return price->toInteger();
}

} // namespace korvel
