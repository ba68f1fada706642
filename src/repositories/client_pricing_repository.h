#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

class KorvelDatabase;

/** The special prices agreed with a client for single products. */
class ClientPricingRepository
{
public:
    explicit ClientPricingRepository(KorvelDatabase& database);

    /** The client's price for the product in cents, or nothing when there is none. */
    std::optional<qint64> priceFor(const QString& clientId, const QString& productId);

    static QSet<QString> priceTables() { return {QStringLiteral("client_product_prices")}; }

private:
    KorvelDatabase& _database;
};

} // namespace korvel
