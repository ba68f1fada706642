#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class ClientTile;
class FloatingActionButton;

/**
 * "Clientes": the shop's clients by name, each with its membership or phone, its discount and a menu to
 * sell or renew a membership plan, open its exclusive prices, edit or archive it; "Nuevo cliente" adds
 * one. Everything follows the stored state at once. Used as the main window's tab and as a settings
 * page; it has no title bar of its own. Refused writes show their message in the snack bar.
 */
class ClientManagementScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ClientManagementScreen(AppServices& services, QWidget* parent = nullptr);

private:
    void showClients(const std::vector<Client>& clients);
    bool sameRows(const std::vector<Client>& clients) const;
    void rebuildRows(const std::vector<Client>& clients);
    /** The client dialog: new without @p existing, else editing it. */
    void _showClientDialog(const std::optional<Client>& existing = std::nullopt);
    void archive(const Client& client);
    void openPrices(const Client& client);
    /** "Vender / renovar plan": the plans now on offer, the choice of one, then the sale. */
    void sellPlan(const Client& client);
    void _showSellPlanDialog(const Client& client, const std::vector<Product>& plans);
    void sell(const Client& client, const Product& plan);

    AppServices& _services;
    AsyncView* _view;
    QWidget* _empty;
    QVBoxLayout* _rowsLayout;
    std::vector<ClientTile*> _rows;
    FloatingActionButton* _newClientButton;
};

} // namespace korvel
