#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class KorvelDatabase;

/** What a client is made of when it is created or edited; an absent value stores NULL. */
struct ClientFields
{
    /** Stored as given: the clients screen trims it and never passes an empty one. */
    QString name;
    std::optional<QString> phone;
    std::optional<QString> notes;
    /** Membership discount in basis points (1000 = 10 %); not range-checked here. */
    std::optional<qint64> discountBps;
};

/**
 * The shop's clients: the one writer of clients, and what the till reads of them (the clients offered
 * for a ticket, one client and its memberships). Clients are never deleted; archived ones leave the
 * lists but stay readable by id. Each write commits together with its "client" audit row, which names
 * no user and no device. Plain reads; a screen keeps one live by watching clientTables() or
 * membershipTables().
 */
class ClientRepository
{
public:
    ClientRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /** The clients that are not archived, by name in binary text order. */
    std::vector<Client> activeClients();
    /** One client, archived or not, or nothing. */
    std::optional<Client> byId(const QString& clientId);
    /** The client's memberships, latest end first. */
    std::vector<Membership> memberships(const QString& clientId);
    /**
     * Each client's latest membership (latest end, then the last written), one row per client that has
     * any: what the clients list shows, read in one statement whatever the number of clients.
     */
    std::vector<Membership> latestMemberships();

    /** Stores a new client with the audit row "Cliente creado" and answers the stored row. */
    Client create(const ClientFields& fields);
    /**
     * Overwrites name, phone, notes and discount of @p existing's row with exactly @p fields (an absent
     * value clears the column). A changed name (compared exactly) writes one audit row with both names;
     * phone, notes and discount write none.
     */
    void update(const Client& existing, const ClientFields& fields);
    /** Archives the client (no way back here) with its audit row. */
    void setArchived(const Client& client);

    /** Whether the membership still runs at @p now: its end date is after it (the start is not examined). */
    static bool isMembershipActive(const Membership& membership, const QDateTime& now = QDateTime::currentDateTime());

    static QSet<QString> clientTables() { return {QStringLiteral("clients")}; }
    static QSet<QString> membershipTables() { return {QStringLiteral("memberships")}; }

private:
    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
