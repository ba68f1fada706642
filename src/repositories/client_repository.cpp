/*
 * Reads and writes client rows, and reads memberships, over the connection of the database held by
 * the repository context. A write fills a companion row with the columns it sets, then runs its
 * statement and its audit record inside one transaction, so neither is stored without the other.
 * Creating and updating share one helper for the editable columns; archiving sets its own.
 */
#include "repositories/client_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "repositories/audit_log_repository.h"

namespace korvel {

namespace {

const QString clientEntity = QStringLiteral("client");

// Shared by create() and update(), so both write the same four columns. The id and the timestamps
// are left for the caller to set.
ClientsCompanion editableColumns(const ClientFields& fields)
{
    ClientsCompanion row;
    row.name = fields.name;
    row.phone = fields.phone;
    row.notes = fields.notes;
    row.discountBps = fields.discountBps;
    return row;
}

} // namespace

ClientRepository::ClientRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
{ }

std::vector<Client> ClientRepository::activeClients()
{
    // Binary order compares bytes, so "Zoe" comes before "ana". The rowid keeps clients of the
    // same name in a fixed order.
    return _database.connection().select<ClientsTable>(
        QStringLiteral("SELECT * FROM clients WHERE archived = 0 ORDER BY name COLLATE BINARY, rowid"));
}

std::optional<Client> ClientRepository::byId(const QString& clientId)
{
    return _database.connection().selectOne<ClientsTable>(QStringLiteral("SELECT * FROM clients WHERE id = ?"),
                                                          {clientId});
}

std::vector<Membership> ClientRepository::memberships(const QString& clientId)
{
    return _database.connection().select<MembershipsTable>(
        QStringLiteral("SELECT * FROM memberships WHERE client_id = ? ORDER BY end_date DESC, rowid DESC"), {clientId});
}

std::vector<Membership> ClientRepository::latestMemberships()
{
    // Ranked in the same order as memberships() lists one client's, so the first there is the one here.
    return _database.connection().select<MembershipsTable>(QStringLiteral(
        "SELECT m.* FROM memberships m JOIN (SELECT rowid AS row, row_number() OVER (PARTITION BY client_id"
        " ORDER BY end_date DESC, rowid DESC) AS rank FROM memberships) latest ON latest.row = m.rowid"
        " WHERE latest.rank = 1"));
}

Client ClientRepository::create(const ClientFields& fields)
{
    // Made before the transaction because the row, its audit record and the read after the commit
    // all need it.
    const QString id = newRowId();
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        ClientsCompanion row = editableColumns(fields);
        row.id = id;
        row.createdAt = _context.clock.now();
        row.updatedAt = _context.clock.now();
        db.insert(ClientsTable(), row);
        _auditLog.record(id, clientEntity, {.newValue = fields.name, .reason = QStringLiteral("Cliente creado")});
    });
    // The row was committed just above, so the lookup finds it; a failed transaction throws before
    // this line.
    return *byId(id);
}

void ClientRepository::update(const Client& existing, const ClientFields& fields)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        ClientsCompanion row = editableColumns(fields);
        row.updatedAt = _context.clock.now();
        db.update(ClientsTable(), row, QStringLiteral("id = ?"), {existing.id});
        // The old name comes from the caller's copy, not from a fresh read, so existing must be
        // the row as it now stands.
        if (fields.name != existing.name) {
            _auditLog.record(existing.id, clientEntity,
                             {.fieldName = QStringLiteral("name"), .oldValue = existing.name, .newValue = fields.name});
        }
    });
}

void ClientRepository::setArchived(const Client& client)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // Just these two columns are set, so the client's name, phone, notes and discount stay out
        // of the statement.
        ClientsCompanion row;
        row.archived = true;
        row.updatedAt = _context.clock.now();
        db.update(ClientsTable(), row, QStringLiteral("id = ?"), {client.id});
        _auditLog.record(client.id, clientEntity,
                         {.fieldName = QStringLiteral("archived"),
                          .oldValue = QStringLiteral("false"),
                          .newValue = QStringLiteral("true")});
    });
}

bool ClientRepository::isMembershipActive(const Membership& membership, const QDateTime& now)
{
    // Strictly after: a membership that ends exactly at now is no longer active.
    return membership.endDate > now;
}

} // namespace korvel
