/*
 * Keeps the user accounts of the register: reads them for lists, checks PINs and security answers,
 * and changes accounts under role rules. A login goes through three steps, a snapshot of the
 * account, the slow key derivation on that snapshot, and a transaction that checks the snapshot
 * still holds before it records the outcome. Login limits have no counter of their own; they are
 * counted from the audit rows the logins write. Management changes load the target through one
 * authority check, protect the last active owner, and write the row together with its audit entry.
 * Deleting only sets flags, so a deleted account's row can still be found by id.
 */
#include "repositories/user_repository.h"

#include "core/access/permissions.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "repositories/audit_log_repository.h"

#include <algorithm>

namespace korvel {

namespace {

// The entity types of the audit rows. The login one must stay equal to the 'login' literal in the
// queries of isLoginBlocked, or failures would be recorded and never counted.
const QString userEntity = QStringLiteral("user");
const QString loginEntity = QStringLiteral("login");
// The owner counts in requireOwnerAuthority and requireAnotherActiveOwner spell this value out in
// their SQL, so a change here has to be made there too.
const QString ownerRole = QStringLiteral("owner");

const QString invalidRoleMessage = QStringLiteral("Rol de usuario inválido.");
const QString invalidPinMessage = QStringLiteral("El PIN debe tener entre 4 y 12 dígitos.");
const QString emptyQuestionMessage = QStringLiteral("La pregunta y la respuesta no pueden estar vacías.");
const QString missingUserMessage = QStringLiteral("El usuario ya no existe");
const QString notAdminMessage = QStringLiteral("Solo un usuario administrativo activo puede hacerlo");
const QString ownerOnlyMessage = QStringLiteral("Solo el Dueño puede modificar o asignar una cuenta Dueño");
const QString lastOwnerMessage = QStringLiteral("Debe quedar al menos una cuenta Dueño activa");

// The text form of a flag for the old and new values of an audit row.
QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The same three conditions the SQL owner counts use. An archived or deleted owner is not one, so
// changing its role or deleting it does not need another owner to remain.
bool isActiveOwner(const User& user)
{
    return user.role == ownerRole && user.active && !user.deleted;
}

void validateRole(const QString& role)
{
    if (!Permissions::isValidRole(role))
        throw ArgumentError(invalidRoleMessage);
}

/** The trimmed PIN, or an ArgumentError when it is not 4 to 12 digits. */
QString validatePin(const QString& pin)
{
    const QString trimmed = pin.trimmed();
    if (!PinHash::isValidPin(trimmed))
        throw ArgumentError(invalidPinMessage);
    return trimmed;
}

/** The current stored form of a PIN nobody has, derived once: checked in place of a missing account's. */
const QString& unusedAccountPinHash()
{
    // A function-local static: the derivation runs on the first call, and C++ guarantees a single
    // initialization even when several threads arrive at once.
    static const QString hash = PinHash::hash(QStringLiteral("000000000000"));
    return hash;
}

void sortForLists(std::vector<User>& users)
{
    // The rows arrive in creation order; a stable sort keeps it among users of the same priority.
    std::stable_sort(users.begin(), users.end(), [](const User& a, const User& b) {
        // Lower priority numbers come first in the list.
        return Permissions::rolePriority(a.role) < Permissions::rolePriority(b.role);
    });
}

} // namespace

UserRepository::UserRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
{ }

// Reads

std::optional<User> UserRepository::getById(const QString& userId)
{
    return _database.connection().selectOne<UsersTable>(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
}

// The condition is spliced into the statement as it is, so it must be fixed SQL text like that of
// the callers below, never a value somebody typed. Rowid settles the order of users created at the
// same time.
std::vector<User> UserRepository::usersWhere(const QString& condition)
{
    std::vector<User> users = _database.connection().select<UsersTable>(
        QLatin1StringView("SELECT * FROM users WHERE ") + condition + QLatin1StringView(" ORDER BY created_at, rowid"));
    sortForLists(users);
    return users;
}

std::vector<User> UserRepository::all()
{
    return usersWhere(QStringLiteral("deleted = 0"));
}

std::vector<User> UserRepository::active()
{
    return usersWhere(QStringLiteral("deleted = 0 AND active = 1"));
}

std::vector<User> UserRepository::activeAdmins()
{
    std::vector<User> users = active();
    std::erase_if(users, [](const User& user) { return !Permissions::isAdminRole(user.role); });
    return users;
}

// Tells whether some account has a PIN other than a temporary one. The query has no filter, so
// archived and deleted accounts count as well; with no users at all the answer is false.
bool UserRepository::hasPersonalPin()
{
    const QString factoryPin = _context.factoryPin ? _context.factoryPin() : QString();
    bool found = false;
    _database.connection().query(QStringLiteral("SELECT pin_hash FROM users"), {}, [&](const SqlRow& row) {
        // Once one personal PIN is found, the short circuit skips the check for the remaining
        // rows.
        found = found || !PinHash::isTemporary(row.text(0), factoryPin);
    });
    return found;
}

QSet<QString> UserRepository::watchedTables()
{
    return {QStringLiteral("users")};
}

// The default owner and new users

QString UserRepository::validFactoryPin() const
{
    return validatePin(_context.factoryPin ? _context.factoryPin() : QString());
}

// Creates the owner account with the fixed default id when no row has that id. An archived or
// deleted default user still has its row, so it is neither recreated nor revived, and its PIN is
// left alone.
void UserRepository::ensureDefaultUser()
{
    const QString id = DefaultUserId.toString();
    if (getById(id))
        return;
    // The flag marks the hash as temporary, which keeps this account from counting as one with a
    // personal PIN in hasPersonalPin.
    const QString pinHash = PinHash::hash(validFactoryPin(), true);
    _database.connection().insert(UsersTable(),
                                  UsersCompanion::insert(id, QStringLiteral("Administrador"), pinHash, ownerRole));
}

// Derives the secret apart from the write, so a caller can have it ready and hand it to the
// createCashier overload that takes it.
DerivedSecret UserRepository::newUserPin() const
{
    return DerivedSecret::ofPin(_context.factoryPin ? _context.factoryPin() : QString(), true);
}

User UserRepository::createCashier(const QString& name, const QString& role)
{
    return createCashier(name, role, newUserPin());
}

// Checks everything before the first write: a usable PIN, a known role, an acting administrator,
// and owner authority when the new account is an owner. A refusal therefore leaves neither a user
// nor an audit row.
User UserRepository::createCashier(const QString& name, const QString& role, const DerivedSecret& factoryPin)
{
    if (!factoryPin.stored)
        throw ArgumentError(invalidPinMessage);
    validateRole(role);
    requireActingAdmin(_context.acting.userId);
    // Nobody existing is touched, so only the granting side matters: a role other than owner
    // passes at once, and an owner can be appointed by an owner, or by any administrator while no
    // active owner is left.
    requireOwnerAuthority(_context.acting.userId, false, role == ownerRole);

    const QString id = newRowId();
    UsersCompanion row = UsersCompanion::insert(id, name, *factoryPin.stored, role);
    // A new account starts with the recommended permissions of its role; setPermissions can
    // replace them later.
    row.permissionsJson = Permissions::encode(Permissions::recommendedForRole(role));
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        db.insert(UsersTable(), row);
        _auditLog.recordByActing(id, userEntity,
                                 {.fieldName = QStringLiteral("role"),
                                  .newValue = role,
                                  .reason = QStringLiteral("Usuario creado: ") + name});
    });
    // Read back from the database, so the result also holds the columns the insert left to their
    // defaults.
    return requireUser(id);
}

// PINs and security answers

bool UserRepository::checkPin(const std::optional<User>& user, const QString& pin,
                              std::optional<QString>& upgrade) const
{
    // A missing, archived or deleted account fails exactly like a wrong PIN, after the same key
    // derivation, so the time a check takes does not tell which accounts exist and are usable.
    const bool usable = user && user->active && !user->deleted;
    // The hash is chosen before verifying, so the derivation runs in both cases. The result alone
    // is not enough: a PIN that happens to match the substitute must still fail, which is why
    // usable is tested again below.
    const bool matches = PinHash::verify(pin, usable ? user->pinHash : unusedAccountPinHash());
    if (!usable || !matches)
        return false;
    // Set only on success, because the typed PIN is now known to be the right one and can be
    // hashed again in the current form.
    upgrade = upgradedHash(*user, pin);
    return true;
}

// Gives the PIN's new hash when the stored one is in an outdated form, else nothing. It must be
// called with a PIN that was just verified, since that PIN becomes the account's.
std::optional<QString> UserRepository::upgradedHash(const User& user, const QString& pin) const
{
    if (!PinHash::needsRehash(user.pinHash))
        return std::nullopt;
    const QString factoryPin = _context.factoryPin ? _context.factoryPin() : QString();
    // Temporary stays temporary: without carrying the mark over, a mere login with the factory PIN
    // would make hasPersonalPin report a personal one.
    return PinHash::hash(pin, PinHash::isTemporary(user.pinHash, factoryPin));
}

// Writes the hash alone, without an audit row: it is used for upgrades, where the PIN itself stays
// the same.
void UserRepository::storePinHash(const QString& userId, const QString& pinHash)
{
    UsersCompanion change;
    change.pinHash = pinHash;
    _database.connection().update(UsersTable(), change, QStringLiteral("id = ?"), {userId});
}

// Checks a PIN without recording the attempt and without consulting the login limit;
// verifyPinAudited does both. It can still write, when the stored hash needs an upgrade.
bool UserRepository::verifyPin(const QString& userId, const QString& pin)
{
    std::optional<QString> upgrade;
    if (!checkPin(getById(userId), pin, upgrade))
        return false;
    if (upgrade)
        storePinHash(userId, *upgrade);
    return true;
}

// Counts the account's failures in the sliding window that began LoginWindowSeconds ago, and
// blocks from LoginAttemptLimit on. For the rows failed, failed, success, failed, only the last
// one counts, so the result is 1. The block ends by itself as failures grow older than the window.
bool UserRepository::isLoginBlocked(const QString& userId)
{
    SqlConnection& db = _database.connection();
    // Only failures newer than the last success count, and every failure within the window counts:
    // rows of refused attempts never push failures out of the count.
    QString sql = QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = 'login' AND entity_id = ?"
                                 " AND new_value = 'failed' AND created_at >= ?");
    SqlArgs args {userId, _context.clock.now().addSecs(-LoginWindowSeconds)};
    // The newest success, with rowid breaking ties between equal times. It need not lie within the
    // window: an older one excludes nothing the window has not already excluded.
    const auto lastSuccess = db.rows(QStringLiteral("SELECT created_at, rowid FROM audit_logs"
                                                    " WHERE entity_type = 'login' AND entity_id = ?"
                                                    " AND new_value = 'success'"
                                                    " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                                     {userId});
    if (!lastSuccess.empty()) {
        const SqlValue& at = lastSuccess.front()[0];
        // Rows written at the very time of the success are ordered by rowid: a failure just before
        // it is dropped and one just after it counts.
        sql += QStringLiteral(" AND (created_at > ? OR (created_at = ? AND rowid > ?))");
        // Appended in placeholder order, after the user id and the start of the window: the time
        // twice, then the rowid of the success.
        args.insert(args.end(), {at, at, lastSuccess.front()[1]});
    }
    return db.scalar(sql, args)->toInteger() >= LoginAttemptLimit;
}

bool UserRepository::verifyPinAudited(const QString& userId, const QString& pin)
{
    const PinLogin login = readPinLogin(userId);
    return recordPinLogin(login, checkPinLogin(login, pin), pin);
}

// The first step of a login: gathers the account row, the block state and the factory PIN, so that
// checkPinLogin can work from this snapshot without the database.
UserRepository::PinLogin UserRepository::readPinLogin(const QString& userId)
{
    return {userId, getById(userId), isLoginBlocked(userId), _context.factoryPin ? _context.factoryPin() : QString()};
}

// The second step: derives and compares, but stores nothing. The result, with a possible upgraded
// hash, counts only once recordPinLogin has accepted it.
UserRepository::PinCheck UserRepository::checkPinLogin(const PinLogin& login, const QString& pin)
{
    // A blocked login fails without a derivation, even with the right PIN.
    if (login.blocked)
        return {};
    // A missing, archived or deleted account fails exactly like a wrong PIN, after the same key
    // derivation, so the time a check takes does not tell which accounts exist and are usable.
    const std::optional<User>& user = login.user;
    const bool usable = user && user->active && !user->deleted;
    const bool matches = PinHash::verify(pin, usable ? user->pinHash : unusedAccountPinHash());
    if (!usable || !matches)
        return {};
    if (!PinHash::needsRehash(user->pinHash))
        return {true, std::nullopt};
    return {true, PinHash::hash(pin, PinHash::isTemporary(user->pinHash, login.factoryPin))};
}

// The last step: decides the login on the present state, then writes the upgraded hash and the
// audit row in one transaction. The returned value, not the earlier check, is the outcome.
bool UserRepository::recordPinLogin(const PinLogin& login, const PinCheck& check, const QString& pin)
{
    const QString field = QStringLiteral("pin");
    const QString& userId = login.userId;
    const std::optional<QString> deviceId
        = _context.acting.deviceId.isEmpty() ? std::nullopt : std::optional(_context.acting.deviceId);
    return _database.connection().transaction([&] {
        // The limit is read again because other attempts may have been recorded since the
        // snapshot. With one failure missing to the limit and two attempts checked side by side,
        // the first to get here records its failure and the second is refused. The row says
        // 'blocked', not 'failed', so refused attempts do not prolong the block.
        if (isLoginBlocked(userId)) {
            _auditLog.record(userId, loginEntity,
                             {.fieldName = field,
                              .newValue = QStringLiteral("blocked"),
                              .deviceId = deviceId,
                              .reason = QStringLiteral("Inicio de sesión bloqueado temporalmente")});
            return false;
        }
        PinCheck checked = check;
        // The account changed since it was read (a new PIN, archived): judged on the row as it is now.
        const std::optional<User> current = getById(userId);
        // A snapshot that was blocked carries no real check, so once the block has run out the PIN
        // is judged here for the first time. Passing false for blocked is right because the limit
        // was tested a few lines above. Only these cases pay for a derivation inside the
        // transaction.
        if (login.blocked || current != login.user)
            checked = checkPinLogin({userId, current, false, login.factoryPin}, pin);
        if (checked.upgrade)
            storePinHash(userId, *checked.upgrade);
        if (checked.matches) {
            // This row is also what resets the failure count, since isLoginBlocked ignores
            // failures older than the latest success. It names the user, while a failed or blocked
            // attempt passes no user id, as nobody has been identified.
            _auditLog.record(userId, loginEntity,
                             {.fieldName = field,
                              .newValue = QStringLiteral("success"),
                              .userId = userId,
                              .deviceId = deviceId,
                              .reason = QStringLiteral("Inicio de sesión correcto")});
        } else {
            _auditLog.record(userId, loginEntity,
                             {.fieldName = field,
                              .newValue = QStringLiteral("failed"),
                              .deviceId = deviceId,
                              .reason = QStringLiteral("Intento fallido de inicio de sesión")});
        }
        return checked.matches;
    });
}

void UserRepository::updateUserPin(const QString& userId, const QString& pin)
{
    updateUserPin(userId, DerivedSecret::ofPin(pin));
}

// A user may change their own PIN as long as the account exists; for another account the acting
// user needs management authority, which for an owner's account means being an owner.
void UserRepository::updateUserPin(const QString& userId, const DerivedSecret& pin)
{
    // No stored form means the PIN was not accepted when it was derived, and this is where it is
    // refused.
    if (!pin.stored)
        throw ArgumentError(invalidPinMessage);
    const bool ownPin = _context.acting.userId == userId;
    if (ownPin)
        requireUser(userId);
    else
        requireManagementAuthority(userId);

    UsersCompanion change;
    change.pinHash = *pin.stored;
    AuditEntry entry {.fieldName = QStringLiteral("pinHash"), .reason = QStringLiteral("PIN actualizado para usuario")};
    // A change made for somebody else names who made it and where.
    if (ownPin)
        entry.userId = userId;
    // Changes for others go through recordByActing, changes of one's own PIN through record with
    // the user id set above.
    updateExistingUser(userId, change, entry, !ownPin);
}

void UserRepository::updateUserSecurityQuestion(const QString& userId, const QString& question, const QString& answer)
{
    updateUserSecurityQuestion(userId, question, DerivedSecret::ofAnswer(answer));
}

// Question and answer are written together, so a stored answer does not end up beside a question
// it was not given for. The audit row says that they changed but holds neither.
void UserRepository::updateUserSecurityQuestion(const QString& userId, const QString& question,
                                                const DerivedSecret& answer)
{
    const QString trimmedQuestion = question.trimmed();
    if (trimmedQuestion.isEmpty() || !answer.stored)
        throw ArgumentError(emptyQuestionMessage);

    UsersCompanion change;
    change.securityQuestion = trimmedQuestion;
    change.securityAnswerHash = *answer.stored;
    updateExistingUser(userId, change,
                       {.fieldName = QStringLiteral("securityQuestion"),
                        .userId = userId,
                        .reason = QStringLiteral("Pregunta de seguridad actualizada para el usuario")});
}

bool UserRepository::verifyUserSecurityAnswer(const QString& userId, const QString& answer)
{
    return recordSecurityAnswer(userId, readSecurityAnswer(userId, answer), answer);
}

// Gives nothing both for a missing user and for one without a security answer, so callers treat
// the two alike.
std::optional<QString> UserRepository::storedAnswer(const QString& userId)
{
    const std::optional<User> user = getById(userId);
    return user ? user->securityAnswerHash : std::nullopt;
}

// Checks the answer outside the recording transaction; its result has to be passed on to
// recordSecurityAnswer, as verifyUserSecurityAnswer does.
AnswerCheck UserRepository::readSecurityAnswer(const QString& userId, const QString& answer)
{
    return SecurityRecoveryAttempts(_database.connection(), _context.clock)
        .checkAnswer(userId, storedAnswer(userId), answer);
}

bool UserRepository::recordSecurityAnswer(const QString& userId, const AnswerCheck& checked, const QString& answer)
{
    // The same attempt limit as the business answer: unlimited guesses would reset an owner's PIN.
    SqlConnection& db = _database.connection();
    SecurityRecoveryAttempts attempts(db, _context.clock);
    // The stored answer is read again inside the transaction, so recordAnswer is given the one in
    // force now and not the one readSecurityAnswer saw.
    return db.transaction([&] { return attempts.recordAnswer(userId, checked, storedAnswer(userId), answer).matches; });
}

// Management authority

User UserRepository::requireUser(const QString& userId)
{
    std::optional<User> user = getById(userId);
    if (!user)
        throw StateError(missingUserMessage);
    return *user;
}

// The acting account is read from the database at each call, so an administrator who was archived,
// deleted or demoted loses authority at once, even while still logged in.
void UserRepository::requireActingAdmin(const QString& actingUserId)
{
    const std::optional<User> acting = getById(actingUserId);
    if (!acting || !acting->active || acting->deleted || !Permissions::isAdminRole(acting->role))
        throw StateError(notAdminMessage);
}

// Passes when no owner is involved or when the acting user is an owner. The acting user must
// exist, since the row is used without a check; callers run requireActingAdmin first.
void UserRepository::requireOwnerAuthority(const QString& actingUserId, bool touchesOwner, bool grantsOwner)
{
    if (!touchesOwner && !grantsOwner)
        return;
    if (getById(actingUserId)->role == ownerRole)
        return;
    // With no active owner left, any administrative user may appoint one.
    if (grantsOwner) {
        const qint64 owners = _database.connection()
                                  .scalar(QStringLiteral("SELECT count(*) FROM users"
                                                         " WHERE role = 'owner' AND active = 1 AND deleted = 0"))
                                  ->toInteger();
        if (owners == 0)
            return;
    }
    throw StateError(ownerOnlyMessage);
}

// The entry check of the management operations: the target must exist, the acting user must be an
// active administrator, and owner accounts need an owner. An absent new role compares unequal to
// the owner role, so it grants nothing. The target returned is the row the caller should compare
// against.
User UserRepository::requireManagementAuthority(const QString& targetId, const std::optional<QString>& newRole)
{
    User target = requireUser(targetId);
    requireActingAdmin(_context.acting.userId);
    requireOwnerAuthority(_context.acting.userId, target.role == ownerRole, newRole == ownerRole);
    return target;
}

// Call it before an active owner is demoted, archived or deleted. With owners A and B, archiving A
// finds one other and passes; archiving B afterwards finds none and throws.
void UserRepository::requireAnotherActiveOwner(const QString& targetId)
{
    const qint64 others = _database.connection()
                              .scalar(QStringLiteral("SELECT count(*) FROM users WHERE id <> ? AND role = 'owner'"
                                                     " AND active = 1 AND deleted = 0"),
                                      {targetId})
                              ->toInteger();
    if (others == 0)
        throw StateError(lastOwnerMessage);
}

// Updates one user and adds the audit row in the same transaction. With byActing the entry goes
// through recordByActing, else it is recorded just as the caller filled it in.
void UserRepository::updateExistingUser(const QString& userId, const UsersCompanion& columns, const AuditEntry& entry,
                                        bool byActing)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // A missing user must not leave an audit row of a change that never happened.
        if (db.update(UsersTable(), columns, QStringLiteral("id = ?"), {userId}) == 0)
            throw StateError(missingUserMessage);
        if (byActing)
            _auditLog.recordByActing(userId, userEntity, entry);
        else
            _auditLog.record(userId, userEntity, entry);
    });
}

// Opens no transaction of its own, so it must run inside the caller's, or the change could be
// stored without its audit row. It does not check for a missing row because the caller has just
// read the target in that transaction.
void UserRepository::applyChange(const User& target, const UsersCompanion& columns, const Change& change)
{
    _database.connection().update(UsersTable(), columns, QStringLiteral("id = ?"), {target.id});
    _auditLog.recordByActing(target.id, userEntity,
                             {.fieldName = change.fieldName,
                              .oldValue = change.oldValue,
                              .newValue = change.newValue,
                              .reason = change.reason});
}

// Management operations: the checks, the write and the audit row share one transaction, so two
// changes cannot both pass the last-owner check on the same state.

void UserRepository::setRole(const QString& userId, const QString& newRole)
{
    validateRole(newRole);
    _database.connection().transaction([&] {
        const User target = requireManagementAuthority(userId, newRole);
        // Setting the role it already has is not a change: nothing is written and no audit row
        // appears. The other management operations handle an equal value the same way, but only
        // after the authority check, so an unauthorized call still throws.
        if (newRole == target.role)
            return;
        if (isActiveOwner(target) && newRole != ownerRole)
            requireAnotherActiveOwner(target.id);
        UsersCompanion columns;
        // Only the role is written; the permissions stored for the user stay as they are.
        columns.role = newRole;
        applyChange(target, columns,
                    {QStringLiteral("role"), target.role, newRole, QStringLiteral("Cambio de rol de ") + target.name});
    });
}

void UserRepository::setPermissions(const QString& userId, const QSet<QString>& keys)
{
    const QString json = Permissions::encode(keys);
    _database.connection().transaction([&] {
        const User target = requireManagementAuthority(userId);
        // The sets are compared in their encoded form, the same text that is stored and shown as
        // old and new value in the audit row.
        if (json == target.permissionsJson)
            return;
        UsersCompanion columns;
        columns.permissionsJson = json;
        applyChange(target, columns,
                    {QStringLiteral("permissionsJson"), target.permissionsJson, json,
                     QStringLiteral("Permisos actualizados para ") + target.name});
    });
}

void UserRepository::setActive(const QString& userId, bool active)
{
    _database.connection().transaction([&] {
        const User target = requireManagementAuthority(userId);
        if (active == target.active)
            return;
        // Active is known to differ from the stored value here, so this is the case of an active
        // owner being archived. Reactivating needs no other owner.
        if (target.role == ownerRole && !active && !target.deleted)
            requireAnotherActiveOwner(target.id);
        UsersCompanion columns;
        columns.active = active;
        applyChange(target, columns,
                    {QStringLiteral("active"), flagText(target.active), flagText(active),
                     active ? QStringLiteral("Usuario reactivado") : QStringLiteral("Usuario archivado")});
    });
}

// Marks the account as deleted and keeps its row, so the id in audit rows still leads to a user.
// Deleting it again changes nothing.
void UserRepository::setDeleted(const QString& userId)
{
    _database.connection().transaction([&] {
        const User target = requireManagementAuthority(userId);
        if (target.deleted)
            return;
        if (isActiveOwner(target))
            requireAnotherActiveOwner(target.id);
        UsersCompanion columns;
        // Both flags are set, so the account also drops out of anything that looks at active
        // alone. The audit row mentions only the deletion.
        columns.active = false;
        columns.deleted = true;
        applyChange(target, columns,
                    {QStringLiteral("deleted"), flagText(false), flagText(true),
                     QStringLiteral("Usuario eliminado permanentemente")});
    });
}

// The name is stored as given. The audit entry keeps both names, so rows written under the old one
// can still be matched to the account.
void UserRepository::renameUser(const QString& userId, const QString& newName)
{
    _database.connection().transaction([&] {
        const User target = requireManagementAuthority(userId);
        if (newName == target.name)
            return;
        UsersCompanion columns;
        columns.name = newName;
        applyChange(target, columns,
                    {QStringLiteral("name"), target.name, newName,
                     QStringLiteral("Cambio de nombre de ") + target.name + QStringLiteral(" a ") + newName});
    });
}

} // namespace korvel
