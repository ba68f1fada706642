#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"
#include "database/tables/products_table.h"

#include <QWidget>
#include <optional>
#include <vector>

class QListView;
class QMenu;

namespace korvel {

class AppServices;
class AsyncView;
class ClientListModel;
class FloatingActionButton;
template <typename Result> class WatchQuery;

/**
 * "Clientes": the shop's clients by name, each with its membership or phone, its discount and a menu to
 * sell or renew a membership plan, open its exclusive prices, edit or archive it; "Nuevo cliente" adds
 * one. Everything follows the stored state at once. Used as the main window's tab and as a settings
 * page; it has no title bar of its own. Refused writes show their message in the snack bar.
 *
 * The clients are rows of one list view ("clientList") painted by a delegate, so thousands of clients
 * cost no more widgets than three; the memberships shown under the names are one read for all of them.
 * Space, Enter or the menu key opens the current row's menu, as does a click on its "⋮".
 */
class ClientManagementScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ClientManagementScreen(AppServices& services, QWidget* parent = nullptr);

    /** The list and its rows (tests). */
    QListView* list() const { return _list; }
    const ClientListModel& model() const { return *_model; }
    /** Opens the menu of the client at @p row under its "⋮"; answers it. */
    QMenu* openMenu(int row);

private:
    void showClients(const std::vector<Client>& clients);
    /** Starts or stops reading the memberships as the module comes and goes. */
    void followModules();
    bool membershipsOn() const;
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
    ClientListModel* _model;
    QListView* _list;
    FloatingActionButton* _newClientButton;
    WatchQuery<std::vector<Membership>>* _membershipsWatch = nullptr;
};

} // namespace korvel
