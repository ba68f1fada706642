#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/products_table.h"
#include "repositories/client_pricing_repository.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace korvel {

class AppServices;
class AsyncView;
class ProductSearchProvider;

/**
 * "Precios de <client>", a page pushed from the clients screen: a catalogue search whose results open
 * the price dialog, and the client's exclusive prices by product name, each with "Editar" and "Quitar".
 * Opens with the focus in the search field. A price below 0 or unreadable is not saved; a refused save
 * or removal shows its message in the snack bar.
 */
class ClientPricingScreen : public QWidget
{
    Q_OBJECT

public:
    ClientPricingScreen(AppServices& services, const Client& client, QWidget* parent = nullptr);

private:
    void searchChanged(const QString& text);
    void showResults(const std::vector<Product>& products);
    void showPrices(const std::vector<ClientProductPriceWithProduct>& prices);
    QWidget* priceRow(const ClientProductPriceWithProduct& entry);
    /** The price dialog for @p product; saves what it gives. */
    void _setPrice(const Product& product, std::optional<qint64> existingCents = std::nullopt);
    void save(const Product& product, qint64 priceCents);
    void remove(const QString& priceId);

    AppServices& _services;
    Client _client;
    QLineEdit* _search;
    AsyncView* _picker;
    QLabel* _heading;
    AsyncView* _prices;
    ProductSearchProvider* _searchProvider;
};

} // namespace korvel
