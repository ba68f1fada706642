#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class KorvelDatabase;

/**
 * What the till reads of clients: the clients offered for a ticket, one client and its memberships.
 * Plain reads; a screen keeps one live by watching clientTables() or membershipTables().
 */
class ClientRepository
{
public:
    explicit ClientRepository(KorvelDatabase& database);

    /** The clients that are not archived, by name. */
    std::vector<Client> activeClients();
    /** One client, archived or not, or nothing. */
    std::optional<Client> byId(const QString& clientId);
    /** The client's memberships, oldest first. */
    std::vector<Membership> memberships(const QString& clientId);

    /** Whether the membership still runs at @p now: its end date is after it (the start is not examined). */
    static bool isMembershipActive(const Membership& membership, const QDateTime& now = QDateTime::currentDateTime());

    static QSet<QString> clientTables() { return {QStringLiteral("clients")}; }
    static QSet<QString> membershipTables() { return {QStringLiteral("memberships")}; }

private:
    KorvelDatabase& _database;
};

} // namespace korvel
