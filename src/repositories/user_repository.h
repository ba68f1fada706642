#pragma once

#include "core/access/shift_access.h"
#include "database/tables/users_table.h"
#include "repositories/audit_entry.h"
#include "repositories/derived_secret.h"
#include "repositories/repository_context.h"
#include "repositories/security_recovery_attempts.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;

/**
 * The one way users are created, read, verified and changed. Every change a person makes writes its
 * audit row in the same transaction as the change; the person and the register are the context's
 * acting party. User rows are never deleted: they are archived
 * (active false) or marked deleted.
 *
 * Errors carry the Spanish message that screens show unchanged: ArgumentError for bad input,
 * StateError for a change the acting user may not make or that would leave no active owner. A failure
 * leaves every row as it was. A wrong PIN, a blocked login or a missing user is no error: the check
 * answers false.
 *
 * PIN checks and new PINs each cost one slow key derivation, which must not hold the writer: the writes
 * that store or check a PIN or an answer take what was derived beforehand on a read thread (DerivedSecret,
 * readPinLogin() and checkPinLogin(), readSecurityAnswer()); UserSecretWrites submits them that way. The
 * forms that take the typed text derive in place, for tests and tools that run without a writer.
 */
class UserRepository
{
public:
    /** The id of the owner created at first start. */
    static constexpr QStringView DefaultUserId = u"local-admin";
    /** Failed logins since the last good one, within LoginWindowSeconds, that block further attempts. */
    static constexpr int LoginAttemptLimit = 5;
    static constexpr int LoginWindowSeconds = 300;

    /** The context's factoryPin gives the PIN every new user starts with (temporarily). */
    UserRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /**
     * Creates the owner "local-admin" ("Administrador") with the temporary form of the factory PIN when
     * no user has that id; otherwise changes nothing. Writes no audit row. Throws ArgumentError when the
     * factory PIN is not a valid PIN.
     */
    void ensureDefaultUser();

    std::optional<User> getById(const QString& userId);
    /** Every user not deleted, in list order (role priority, then creation). */
    std::vector<User> all();
    /** The users that are active and not deleted, in list order. */
    std::vector<User> active();
    /** The active, not deleted users with an administrative role, in list order. */
    std::vector<User> activeAdmins();
    /**
     * True once any user of the installation (archived and deleted ones included) holds a personal,
     * not temporary, PIN. Until then the login may show the factory PIN.
     */
    bool hasPersonalPin();
    /** The tables the reads above depend on. */
    static QSet<QString> watchedTables();

    /**
     * True when the user exists, is active, is not deleted and @p pin matches; an older stored form is
     * replaced by the current one (a temporary PIN stays temporary). Writes no audit row and has no
     * attempt limit: for internal re-checks only. A PIN typed on a screen or sent by another register
     * goes through verifyPinAudited(), which applies the login limit.
     */
    bool verifyPin(const QString& userId, const QString& pin);

    /**
     * The login check. While the user is blocked (LoginAttemptLimit failures since the last success
     * within LoginWindowSeconds) it records a "blocked" row and answers false without looking at the
     * PIN. Otherwise it checks like verifyPin and records "success" (with the user) or "failed" (without).
     * A missing or unusable account costs the same key derivation as a real one.
     * Each row names the acting register.
     */
    bool verifyPinAudited(const QString& userId, const QString& pin);

    /**
     * verifyPinAudited() in three steps, so that the key derivation (a fraction of a second) never runs
     * while the writer waits: readPinLogin() reads, on any connection; checkPinLogin() derives, on any
     * thread and without the database; recordPinLogin() writes on the writer, deciding the block again
     * inside its own transaction, and answers as verifyPinAudited() would.
     */
    struct PinLogin
    {
        QString userId;
        std::optional<User> user;
        /** Blocked when it was read; recordPinLogin() looks again. */
        bool blocked = false;
        QString factoryPin;
    };
    struct PinCheck
    {
        bool matches = false;
        /** The current stored form to write after a good check, when the stored one is outdated. */
        std::optional<QString> upgrade;
    };
    PinLogin readPinLogin(const QString& userId);
    static PinCheck checkPinLogin(const PinLogin& login, const QString& pin);
    /** @p pin is derived again here only when the stored PIN changed since readPinLogin(). */
    bool recordPinLogin(const PinLogin& login, const PinCheck& check, const QString& pin);

    /**
     * Creates a user named @p name with @p role, the temporary factory PIN and the role's recommended
     * permissions, records the creation and answers the stored row. The acting user must be an active,
     * administrative user, and an owner to create an owner (unless no active owner exists).
     */
    User createCashier(const QString& name, const QString& role);
    /** As above with newUserPin(), derived beforehand; an invalid factory PIN has nothing derived and is refused. */
    User createCashier(const QString& name, const QString& role, const DerivedSecret& factoryPin);
    /** The temporary form of the factory PIN that a new user starts with. */
    DerivedSecret newUserPin() const;

    /**
     * Stores a new, not temporary, PIN. A user may always change their own PIN; changing another user's
     * PIN needs the authority of the management operations below, and its audit row names the acting
     * user and register (a person's own change names neither a register nor anybody else).
     */
    void updateUserPin(const QString& userId, const QString& pin);
    /** As above with DerivedSecret::ofPin(pin), derived beforehand. */
    void updateUserPin(const QString& userId, const DerivedSecret& pin);

    /** Stores the user's own recovery question and the hash of the trimmed, lower-cased answer. */
    void updateUserSecurityQuestion(const QString& userId, const QString& question, const QString& answer);
    /** As above with DerivedSecret::ofAnswer(answer), derived beforehand. */
    void updateUserSecurityQuestion(const QString& userId, const QString& question, const DerivedSecret& answer);
    /**
     * True when the user has an answer hash and the trimmed, lower-cased answer matches it. Limited and
     * recorded like the business answer (SecurityRecoveryAttempts, under the user's id).
     */
    bool verifyUserSecurityAnswer(const QString& userId, const QString& answer);
    /**
     * verifyUserSecurityAnswer() in two steps, like the login: readSecurityAnswer() reads and derives, on
     * a read thread; recordSecurityAnswer() records on the writer, testing again when the stored answer or
     * the block changed since, and answers as verifyUserSecurityAnswer() would.
     */
    AnswerCheck readSecurityAnswer(const QString& userId, const QString& answer);
    bool recordSecurityAnswer(const QString& userId, const AnswerCheck& checked, const QString& answer);

    /**
     * The management operations. Each needs an acting user who exists, is active, is not deleted and has
     * an administrative role; touching an owner, or giving the owner role, needs an owner (giving the role
     * is open to any such user while no active owner exists). The last active owner cannot be demoted,
     * archived or deleted. A value that would not change writes nothing.
     */
    void setRole(const QString& userId, const QString& newRole);
    void setPermissions(const QString& userId, const QSet<QString>& keys);
    void setActive(const QString& userId, bool active);
    /** Marks the user deleted and inactive, for good. */
    void setDeleted(const QString& userId);
    /** The new name is stored as given (not trimmed). */
    void renameUser(const QString& userId, const QString& newName);

private:
    struct Change
    {
        QString fieldName;
        QString oldValue;
        QString newValue;
        QString reason;
    };

    std::vector<User> usersWhere(const QString& condition);
    User requireUser(const QString& userId);
    void requireActingAdmin(const QString& actingUserId);
    void requireOwnerAuthority(const QString& actingUserId, bool touchesOwner, bool grantsOwner);
    /** The target, once the acting user may change it (and give it newRole). */
    User requireManagementAuthority(const QString& targetId, const std::optional<QString>& newRole = {});
    void requireAnotherActiveOwner(const QString& targetId);
    /**
     * Writes columns to the user and its audit row together; throws StateError when the user is gone. With
     * byActing the row names the acting user and register instead of the entry's own.
     */
    void updateExistingUser(const QString& userId, const UsersCompanion& columns, const AuditEntry& entry,
                            bool byActing = false);
    void applyChange(const User& target, const UsersCompanion& columns, const Change& change);

    QString validFactoryPin() const;
    /** The user's stored security answer; nothing for a missing user or one without an answer. */
    std::optional<QString> storedAnswer(const QString& userId);
    bool isLoginBlocked(const QString& userId);
    /** The current stored form to write after a good check of @p pin, when the stored one is outdated. */
    std::optional<QString> upgradedHash(const User& user, const QString& pin) const;
    bool checkPin(const std::optional<User>& user, const QString& pin, std::optional<QString>& upgrade) const;
    void storePinHash(const QString& userId, const QString& pinHash);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
