#include "repositories/client_repository.h"

#include "database/korvel_database.h"

namespace korvel {

ClientRepository::ClientRepository(KorvelDatabase& database)
    : _database(database)
{ }

std::vector<Client> ClientRepository::activeClients()
{
    return _database.connection().select<ClientsTable>(
        QStringLiteral("SELECT * FROM clients WHERE archived = 0 ORDER BY name"));
}

std::optional<Client> ClientRepository::byId(const QString& clientId)
{
    return _database.connection().selectOne<ClientsTable>(QStringLiteral("SELECT * FROM clients WHERE id = ?"),
                                                          {clientId});
}

std::vector<Membership> ClientRepository::memberships(const QString& clientId)
{
    return _database.connection().select<MembershipsTable>(
        QStringLiteral("SELECT * FROM memberships WHERE client_id = ? ORDER BY created_at, rowid"), {clientId});
}

bool ClientRepository::isMembershipActive(const Membership& membership, const QDateTime& now)
{
    return membership.endDate > now;
}

} // namespace korvel
