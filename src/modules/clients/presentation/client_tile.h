#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"

#include <QFrame>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace korvel {

class AppServices;
template <typename Result> class WatchQuery;

/**
 * One client in the clients list: name, a subtitle (its membership while the memberships module is on,
 * else its phone or "Cliente"), its discount ("-10%") and a menu button ("Vender / renovar plan" with
 * memberships, "Precios exclusivos", "Editar", "Archivar") whose choices it passes on as signals.
 */
class ClientTile : public QFrame
{
    Q_OBJECT

public:
    ClientTile(AppServices& services, const Client& client, QWidget* parent = nullptr);

    const Client& client() const { return _client; }
    /** Shows @p client's current values (same id). */
    void setClient(const Client& client);

    /** The menu of the row, built afresh with the modules on now; shown by the menu button. */
    QMenu* menu();

Q_SIGNALS:
    void sellPlanRequested(const Client& client);
    void pricesRequested(const Client& client);
    void editRequested(const Client& client);
    void archiveRequested(const Client& client);

private:
    bool membershipsOn() const;
    /** Starts or stops watching the client's memberships as the module comes and goes. */
    void followModules();
    void showMemberships();
    void showSubtitle(const QString& text, const QString& colour);
    void showDiscount();

    AppServices& _services;
    Client _client;
    QLabel* _name;
    QLabel* _subtitle;
    QLabel* _discount;
    QPushButton* _menuButton;
    WatchQuery<std::vector<Membership>>* _membershipsWatch = nullptr;
    std::optional<std::vector<Membership>> _memberships;
    bool _membershipsFailed = false;
};

} // namespace korvel
