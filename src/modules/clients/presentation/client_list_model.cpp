/*
 * Turns clients and their latest memberships into the values that the list's delegate paints. The
 * two arrive separately and in either order: setClients() replaces the rows, while the membership
 * setters change only the state from which subtitle() works out the second line whenever data()
 * asks for it. Each change of that state must therefore end in subtitlesChanged(), or the view
 * keeps painting the old text.
 */
#include "modules/clients/presentation/client_list_model.h"

#include "modules/clients/application/membership_discount.h"
#include "repositories/client_repository.h"

namespace korvel {

namespace {

const QString activeColour = QStringLiteral("#2E7D32");
const QString expiredColour = QStringLiteral("#C62828");

// The day is taken in local time: an instant at 02:00 UTC falls on the previous day in a UTC-6
// zone.
QString dayText(const QDateTime& instant)
{
    return instant.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// Only ids and their order count, so a renamed client still matches; lists of different lengths
// never do.
bool sameIds(const std::vector<Client>& a, const std::vector<Client>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Client& x, const Client& y) { return x.id == y.id; });
}

} // namespace

int ClientListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(_clients.size());
}

QVariant ClientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Client& client = _clients[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return client.name;
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return QString(QStringLiteral("Opciones de ") + client.name);
    case SubtitleRole:
        return subtitle(client).first;
    case SubtitleColourRole:
        return subtitle(client).second;
    case DiscountRole:
        // 1000 basis points give "-10%", 750 give "-7.50%".
        return client.discountBps ? QString(u'-' + MembershipDiscount::percentText(*client.discountBps) + u'%')
                                  : QString();
    case MenuRowDelegate::BadgeColourRole:
        return activeColour;
    case ClientIdRole:
        return client.id;
    default:
        return {};
    }
}

void ClientListModel::setClients(std::vector<Client> clients)
{
    // Must be compared before the move below empties the argument. A reset would drop the view's
    // current row and selection.
    if (sameIds(clients, _clients)) {
        _clients = std::move(clients);
        // An empty list has no first or last index to announce.
        if (!_clients.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    _clients = std::move(clients);
    endResetModel();
}

int ClientListModel::rowOf(const QString& clientId) const
{
    const auto found
        = std::find_if(_clients.begin(), _clients.end(), [&](const Client& client) { return client.id == clientId; });
    return found == _clients.end() ? -1 : int(found - _clients.begin());
}

void ClientListModel::setMemberships(const std::vector<Membership>& latest)
{
    QHash<QString, Membership> byClient;
    byClient.reserve(qsizetype(latest.size()));
    // Should a client appear twice, the later entry wins. Clients without an entry read "Sin
    // membresía".
    for (const Membership& membership : latest)
        byClient.insert(membership.clientId, membership);
    _memberships = std::move(byClient);
    _membershipsFailed = false;
    subtitlesChanged();
}

void ClientListModel::setMembershipsFailed()
{
    // The last memberships are kept but hidden, because subtitle() tests this flag first; the next
    // setMemberships() clears it.
    _membershipsFailed = true;
    subtitlesChanged();
}

void ClientListModel::setMembershipsShown(bool shown)
{
    if (shown == _membershipsShown)
        return;
    _membershipsShown = shown;
    // Dropping the old map makes a later switch-on start from "..." instead of from outdated
    // memberships.
    _memberships.reset();
    _membershipsFailed = false;
    subtitlesChanged();
}

// Gives the text and its colour; an empty colour means the muted one. The order of the checks
// matters: a failure hides known memberships, and a map not yet received must not read as "Sin
// membresía".
std::pair<QString, QString> ClientListModel::subtitle(const Client& client) const
{
    if (!_membershipsShown) {
        const QString phone = client.phone.value_or(QString());
        return {phone.isEmpty() ? QStringLiteral("Cliente") : phone, {}};
    }
    if (_membershipsFailed)
        return {QStringLiteral("—"), {}};
    if (!_memberships)
        return {QStringLiteral("..."), {}};
    const auto latest = _memberships->constFind(client.id);
    if (latest == _memberships->constEnd())
        return {QStringLiteral("Sin membresía"), {}};
    // Worked out on each request and not stored with the row.
    if (ClientRepository::isMembershipActive(*latest))
        return {QStringLiteral("Vigente hasta ") + dayText(latest->endDate), activeColour};
    return {QStringLiteral("Vencida el ") + dayText(latest->endDate), expiredColour};
}

void ClientListModel::subtitlesChanged()
{
    if (!_clients.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SubtitleRole, SubtitleColourRole});
}

} // namespace korvel
