#pragma once

#include "database/tables/client_product_prices_table.h"
#include "database/tables/products_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class KorvelDatabase;

/** A client's price and the product it prices, as the client's price list shows them. */
struct ClientProductPriceWithProduct
{
    ClientProductPrice price;
    Product product;

    bool operator==(const ClientProductPriceWithProduct&) const = default;
};

/**
 * The special prices agreed with a client for single products: at most one per client and product,
 * kept so by setPrice. Refuses only a price past the largest amount (the prices screen passes prices
 * of 0 or more) and writes no audit rows.
 */
class ClientPricingRepository
{
public:
    explicit ClientPricingRepository(const RepositoryContext& context);

    /** The client's price for the product in cents, or nothing when there is none (0 is a price). */
    std::optional<qint64> priceFor(const QString& clientId, const QString& productId);

    /**
     * Gives the client @p priceCents for the product: a new row, or the existing row of the pair with
     * the new price and update time (its id and creation time stay). A price past the largest amount is
     * refused (EntryBounds::requireAmount) and nothing is written.
     */
    void setPrice(const QString& clientId, const QString& productId, qint64 priceCents);
    /** Deletes the price row with this id; an unknown id deletes nothing. */
    void removePrice(const QString& priceId);
    /** The client's prices with their products (archived ones too), by product name in binary order. */
    std::vector<ClientProductPriceWithProduct> watchForClient(const QString& clientId);

    static QSet<QString> priceTables() { return {QStringLiteral("client_product_prices")}; }
    /** The tables watchForClient() reads. */
    static QSet<QString> pricesWithProductsTables()
    {
        return {QStringLiteral("client_product_prices"), QStringLiteral("products")};
    }

private:
    const RepositoryContext& _context;
    KorvelDatabase& _database;
};

} // namespace korvel
