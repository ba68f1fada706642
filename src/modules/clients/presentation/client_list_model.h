#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"
#include "shared/widgets/menu_row_delegate.h"

#include <QAbstractListModel>
#include <QHash>
#include <optional>
#include <vector>

namespace korvel {

/**
 * The rows of the clients list: the clients by name, each with the line under its name (its latest
 * membership while memberships are shown, else its phone or "Cliente") and its discount badge. Holds
 * only values for MenuRowDelegate to paint, so the list costs the same whatever the number of clients.
 */
class ClientListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        /** The line under the name. */
        SubtitleRole = MenuRowDelegate::SubtitleRole,
        /** The colour of that line ("#2E7D32"), empty for the muted colour. */
        SubtitleColourRole = MenuRowDelegate::SubtitleColourRole,
        /** "-10%", empty without a discount; painted as the row's badge, in green. */
        DiscountRole = MenuRowDelegate::BadgeRole,
        /** The client's id. */
        ClientIdRole = Qt::UserRole + 40,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /**
     * Shows @p clients. The same clients in the same order are updated in place, so the current row and
     * the selection stay; any other list resets the rows.
     */
    void setClients(std::vector<Client> clients);
    const std::vector<Client>& clients() const { return _clients; }
    const Client& client(int row) const { return _clients.at(size_t(row)); }
    /** The row of the client @p clientId, -1 when it is not listed. */
    int rowOf(const QString& clientId) const;

    /** Shows the memberships of @p latest (one per client at most) under the names. */
    void setMemberships(const std::vector<Membership>& latest);
    /** The memberships cannot be read: "—" under every name until they can. */
    void setMembershipsFailed();
    /** Whether the membership line replaces the phone; turning it on shows "..." until the memberships come. */
    void setMembershipsShown(bool shown);

private:
    std::pair<QString, QString> subtitle(const Client& client) const;
    void subtitlesChanged();

    std::vector<Client> _clients;
    bool _membershipsShown = false;
    bool _membershipsFailed = false;
    std::optional<QHash<QString, Membership>> _memberships;
};

} // namespace korvel
