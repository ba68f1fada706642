/*
 * Drives the user repository against a database and checks three things after a call: the result
 * or error message, the stored user row, and the audit rows written. Logins go through the login()
 * helper, whose outcomes are read back from audit rows of entity "login". Those same outcomes
 * decide whether a later attempt is blocked, so the order of attempts and the calls to advance()
 * matter. Management changes go through usersAs(), which names the acting user and device that the
 * authority rules and the audit row depend on. Accounts are mostly put in place with addUser(),
 * which leaves the audit log empty, so counts start from zero.
 */
#include "core/access/permissions.h"
#include "korvel_core_sql/sql_error.h"
#include "korvel_errors/korvel_error.h"
#include "repository_test_fixture.h"

#include <ctime>
#include <algorithm>
#include <limits>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// These texts are compared whole with what the repository throws, so a changed wording there, even
// an accent or a final period, must be changed here too.
const QString notAdmin = u"Solo un usuario administrativo activo puede hacerlo"_s;
const QString ownerOnly = u"Solo el Dueño puede modificar o asignar una cuenta Dueño"_s;
const QString lastOwner = u"Debe quedar al menos una cuenta Dueño activa"_s;
const QString missingUser = u"El usuario ya no existe"_s;
const QString invalidPin = u"El PIN debe tener entre 4 y 12 dígitos."_s;
const QString invalidRole = u"Rol de usuario inválido."_s;

/** The message of the KorvelError that fn throws, or "" when it throws none. */
QString messageOf(const std::function<void()>& fn)
{
    // An exception of another type passes through and fails the test instead of being taken for a
    // refusal. An empty answer therefore stands for "the change was accepted".
    try {
        fn();
    } catch (const KorvelError& error) {
        return error.message();
    }
    return QString();
}

class UserRepositoryTest : public test::RepositoryTest
{
protected:
    // The audit log answers newest first, so prepending turns the rows into order of attempt and
    // last() is the latest outcome. A row without a new value becomes an empty string, which keeps
    // the number of entries equal to the number of rows.
    QStringList loginResults(const QString& userId)
    {
        QStringList results;
        for (const AuditLog& row : audit().forEntity(u"login"_s, userId))
            results.prepend(row.newValue.value_or(QString()));
        return results;
    }

    bool login(const QString& userId, const QString& pin)
    {
        // Nobody is signed in yet at a login, so the acting user is null and only the device is
        // known. This setting stays in force after the call, and replaces one made earlier by a
        // test.
        repositories.setActing({QString(), u"KV-1"_s});
        return users().verifyPinAudited(userId, pin);
    }

    /** The users table and the audit log as text, to see that a refused change left both alone. */
    QString snapshot()
    {
        // Ordering by id makes two snapshots comparable, and the bar after a value keeps
        // neighbours apart: "ab","c" and "a","bc" give different text. The audit log contributes
        // its number of rows.
        QString text;
        for (const auto& row : db.rows(u"SELECT * FROM users ORDER BY id"_s))
            for (const SqlValue& value : row)
                text += value.toDisplayString() + u'|';
        return text + QString::number(count(u"audit_logs"_s));
    }
};

} // namespace

TEST_F(UserRepositoryTest, EnsureDefaultUserCreatesTheOwnerOnce)
{
    users().ensureDefaultUser();
    const User admin = *users().getById(u"local-admin"_s);
    EXPECT_EQ(admin.name, u"Administrador"_s);
    EXPECT_EQ(admin.role, u"owner"_s);
    EXPECT_EQ(admin.permissionsJson, u"[]"_s);
    EXPECT_TRUE(admin.active);
    EXPECT_FALSE(admin.deleted);
    // Pins the stored form: the temporary mark, the algorithm and the iteration count come ahead
    // of the rest. Changing the iteration count in the hash means changing this line.
    EXPECT_TRUE(admin.pinHash.startsWith(u"temporary:pbkdf2-sha256$200000$"));
    EXPECT_TRUE(PinHash::isTemporary(admin.pinHash, factoryPin));
    EXPECT_TRUE(PinHash::verify(factoryPin, admin.pinHash));
    // Creating the default account is not audited, unlike createCashier(), which writes one row.
    EXPECT_EQ(count(u"audit_logs"_s), 0);

    // The account is renamed and archived first, so a second call that recreated or reset it would
    // show up as another row or as the old name. An inactive account still counts as existing.
    db.execute(u"UPDATE users SET name = 'Renombrado', active = 0 WHERE id = 'local-admin'"_s);
    users().ensureDefaultUser();
    EXPECT_EQ(count(u"users"_s), 1);
    EXPECT_EQ(users().getById(u"local-admin"_s)->name, u"Renombrado"_s);
}

TEST_F(UserRepositoryTest, NoUserIsMadeWithoutAValidFactoryPin)
{
    // One PIN is missing, one has a letter in it and one has three digits, below the minimum of
    // four.
    for (const QString& pin : {QString(), u"12a4"_s, u"123"_s}) {
        factoryPin = pin;
        EXPECT_EQ(messageOf([&] { users().ensureDefaultUser(); }), invalidPin);
    }
    // The owner is put in directly, without the factory PIN, so that the acting user has full
    // authority and the PIN is the sole ground left for refusing createCashier(). It is also the
    // one user counted at the end.
    addUser(u"owner"_s, u"owner"_s);
    EXPECT_EQ(messageOf([&] { usersAs(u"owner"_s, QString()).createCashier(u"Ana"_s, u"cashier"_s); }), invalidPin);
    EXPECT_EQ(count(u"users"_s), 1);
}

TEST_F(UserRepositoryTest, FiveFailuresBlockEvenTheRightPin)
{
    addUser(u"ana"_s, u"cashier"_s);
    // Five wrong PINs are recorded as "failed". The sixth attempt brings the right PIN and is
    // still refused, and its outcome is "blocked" rather than a sixth "failed".
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(login(u"ana"_s, u"0000"_s));
    EXPECT_FALSE(login(u"ana"_s, u"1234"_s));
    EXPECT_EQ(loginResults(u"ana"_s),
              (QStringList {u"failed"_s, u"failed"_s, u"failed"_s, u"failed"_s, u"failed"_s, u"blocked"_s}));

    const AuditLog blocked = audit().forEntity(u"login"_s, u"ana"_s).front();
    EXPECT_EQ(blocked.fieldName, u"pin"_s);
    EXPECT_EQ(blocked.reason, u"Inicio de sesión bloqueado temporalmente"_s);
    EXPECT_EQ(blocked.deviceId, u"KV-1"_s);
    // The row names no acting user even though the account is known, because nobody has proved to
    // be ana. Her id is kept as the entity of the row.
    EXPECT_EQ(blocked.userId, std::nullopt);
    // addUser() stores the older hash form, which a matching PIN would have replaced. Finding it
    // still in need of a rehash shows that the right PIN was not compared.
    EXPECT_TRUE(PinHash::needsRehash(users().getById(u"ana"_s)->pinHash)) << "a blocked attempt checks no PIN";
}

TEST_F(UserRepositoryTest, HammeringWhileBlockedNeverReopensGuessing)
{
    addUser(u"ana"_s, u"cashier"_s);
    for (int i = 0; i < 5; ++i)
        login(u"ana"_s, u"0000"_s);
    // Far more refused attempts than any window of recent rows would hold.
    for (int i = 0; i < 40; ++i) {
        // Forty steps of 5 seconds end 200 seconds after the failures, inside the window of 300,
        // so the block has to hold up to the last attempt.
        advance(5);
        EXPECT_FALSE(login(u"ana"_s, u"1234"_s)) << "attempt " << i;
    }
    EXPECT_EQ(loginResults(u"ana"_s).count(u"blocked"_s), 40);
    // Refused attempts are recorded as "blocked" and add nothing to the failures.
    EXPECT_EQ(loginResults(u"ana"_s).count(u"failed"_s), 5);
}

TEST_F(UserRepositoryTest, TheBlockEndsThreeHundredSecondsAfterTheFailures)
{
    addUser(u"ana"_s, u"cashier"_s);
    for (int i = 0; i < 5; ++i)
        login(u"ana"_s, u"0000"_s);
    // The limit is inclusive: at 300 seconds the five failures still block, at 301 they no longer
    // do. The attempt refused at 300 leaves a "blocked" row just one second before the good login,
    // which shows that such rows do not prolong the block.
    advance(UserRepository::LoginWindowSeconds);
    EXPECT_FALSE(login(u"ana"_s, u"1234"_s)) << "a failure exactly 300 seconds old still counts";
    advance(1);
    EXPECT_TRUE(login(u"ana"_s, u"1234"_s));
    EXPECT_EQ(loginResults(u"ana"_s).last(), u"success"_s);
    const AuditLog success = audit().forEntity(u"login"_s, u"ana"_s).front();
    // A successful login names the user as the one acting, although login() set none.
    EXPECT_EQ(success.userId, u"ana"_s);
    EXPECT_EQ(success.reason, u"Inicio de sesión correcto"_s);
}

TEST_F(UserRepositoryTest, ASuccessRestartsTheCount)
{
    addUser(u"ana"_s, u"cashier"_s);
    for (int i = 0; i < 4; ++i)
        login(u"ana"_s, u"0000"_s);
    EXPECT_TRUE(login(u"ana"_s, u"1234"_s));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(login(u"ana"_s, u"0000"_s));
    // This is the ninth failure within the window but the fifth since the success, so it is still
    // judged as a plain failure. Had the success not restarted the count, the second failure after
    // it would already have been "blocked".
    EXPECT_FALSE(login(u"ana"_s, u"9999"_s));
    EXPECT_EQ(loginResults(u"ana"_s).count(u"blocked"_s), 0);
    EXPECT_FALSE(login(u"ana"_s, u"1234"_s));
    EXPECT_EQ(loginResults(u"ana"_s).last(), u"blocked"_s);
}

// A login's PIN is read and derived off the writer, then recorded on it: what changed in between (failures
// of other attempts, a new PIN, an archived account) decides, not what was read.
TEST_F(UserRepositoryTest, ALoginCheckedOffTheWriterIsJudgedOnTheAccountAsItIsWhenRecorded)
{
    struct Case
    {
        // Names the case in failure messages; meanwhile runs between checking and recording, and
        // recorded is the outcome expected in the audit row.
        const char* name;
        std::function<void()> meanwhile;
        QString recorded;
    };
    const std::vector<Case> cases {
        {"nothing", [] {}, u"success"_s},
        {"blocked", [&] { for (int i = 0; i < 5; ++i) login(u"ana"_s, u"0000"_s); }, u"blocked"_s},
        {"newPin",
         [&] { db.execute(u"UPDATE users SET pin_hash = ? WHERE id = 'ana'"_s, {PinHash::hash(u"5678"_s)}); },
         u"failed"_s},
        {"archived", [&] { db.execute(u"UPDATE users SET active = 0 WHERE id = 'ana'"_s); }, u"failed"_s},
    };
    for (const Case& c : cases) {
        // The cases leave behind failures, another PIN or an archived account, so both tables are
        // emptied and ana is made anew. Without this, the five failures of "blocked" would also
        // block the cases after it.
        db.execute(u"DELETE FROM audit_logs"_s);
        db.execute(u"DELETE FROM users"_s);
        addUser(u"ana"_s, u"cashier"_s);
        repositories.setActing({QString(), u"KV-1"_s});
        // These are the three steps of a login: read the account, check the PIN against what was
        // read, then record. The check is static and works on the earlier reading alone, so it
        // cannot notice a later change.
        const UserRepository::PinLogin read = users().readPinLogin(u"ana"_s);
        const UserRepository::PinCheck check = UserRepository::checkPinLogin(read, u"1234"_s);
        // The PIN matches in all four cases, so a refusal further down can come only from
        // recordPinLogin() looking at the account again. In "newPin", 1234 fits the hash that was
        // read but not the stored hash of 5678, and is recorded as "failed".
        ASSERT_TRUE(check.matches) << c.name;
        c.meanwhile();
        EXPECT_EQ(users().recordPinLogin(read, check, u"1234"_s), c.recorded == u"success") << c.name;
        EXPECT_EQ(loginResults(u"ana"_s).last(), c.recorded) << c.name;
    }
}

TEST_F(UserRepositoryTest, ArchivedDeletedAndMissingUsersFailLikeAWrongPin)
{
    addUser(u"archived"_s, u"owner"_s, false);
    addUser(u"deleted"_s, u"manager"_s, false, true);
    // The last id has no row in users at all, yet its attempt is audited under that id like the
    // others. The caller gets the same answer and the log the same reason for all three.
    for (const QString& id : {u"archived"_s, u"deleted"_s, u"missing"_s}) {
        EXPECT_FALSE(users().verifyPin(id, u"1234"_s)) << id.toStdString();
        EXPECT_FALSE(login(id, u"1234"_s)) << id.toStdString();
        // Exactly one row after two checks: verifyPin() leaves no trace in the audit log,
        // verifyPinAudited() does.
        EXPECT_EQ(loginResults(id), QStringList {u"failed"_s});
        const AuditLog row = audit().forEntity(u"login"_s, id).front();
        EXPECT_EQ(row.reason, u"Intento fallido de inicio de sesión"_s);
        EXPECT_EQ(row.userId, std::nullopt);
    }
    // The PIN given was the right one, but an archived account gets no upgrade of its older hash.
    EXPECT_TRUE(PinHash::needsRehash(users().getById(u"archived"_s)->pinHash));
}

TEST_F(UserRepositoryTest, CheckingAMissingOrUnusableAccountTakesAsLongAsARealOne)
{
    // Inserted with a current hash rather than through addUser(), whose older form would make the
    // account used as the yardstick a different kind of check.
    db.insert(UsersTable(), UsersCompanion::insert(u"real"_s, u"Real"_s, PinHash::hash(u"1234"_s), u"cashier"_s));
    addUser(u"archived"_s, u"owner"_s, false);
    addUser(u"deleted"_s, u"manager"_s, false, true);
    // The thread's own processor time measures the work a check does; a busy machine stretches the
    // wall clock of one check and not another, and would make the comparison a coin toss.
    const auto nanoseconds = [](const std::function<void()>& check) {
        const auto cpu = [] {
            // This clock counts the calling thread alone. Work that a check handed to another
            // thread would not be measured.
            timespec spent {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
            return qint64(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
        };
        const qint64 start = cpu();
        check();
        return cpu() - start;
    };
    users().verifyPin(u"missing"_s, u"1234"_s); // the first check may prepare what later ones share
    // The quickest of three real checks.
    qint64 real = std::numeric_limits<qint64>::max();
    // The minimum filters out runs slowed by something else. Starting from the largest value lets
    // the first run replace it.
    for (int run = 0; run < 3; ++run)
        real = std::min(real, nanoseconds([&] { users().verifyPin(u"real"_s, u"9999"_s); }));
    for (const QString& id : {u"missing"_s, u"archived"_s, u"deleted"_s}) {
        // A quarter leaves room for variation while still catching a check that skips the
        // derivation: if a real one takes 80 ms, these must take more than 20 ms. Each id gets a
        // single audited failure, far from the block, which would cut the work short.
        EXPECT_GT(nanoseconds([&] { users().verifyPin(id, u"9999"_s); }), real / 4) << id.toStdString();
        EXPECT_GT(nanoseconds([&] { login(id, u"9999"_s); }), real / 4) << id.toStdString();
    }
}

TEST_F(UserRepositoryTest, AGoodCheckUpgradesAnOlderHashAndKeepsItTemporary)
{
    addUser(u"fresh"_s, u"cashier"_s, true, false, factoryPin);
    addUser(u"ana"_s, u"cashier"_s, true, false, u"2468"_s);
    // A wrong PIN must leave the stored hash as it was, since there is no proven PIN to derive a
    // new one from.
    EXPECT_FALSE(users().verifyPin(u"ana"_s, u"1357"_s));
    EXPECT_EQ(users().getById(u"ana"_s)->pinHash, PinHash::legacyHash(u"2468"_s));

    EXPECT_TRUE(users().verifyPin(u"fresh"_s, factoryPin));
    // Spaces around the typed PIN are ignored, so " 2468 " matches 2468, and the new hash is made
    // from the PIN without them, as the last check of this test shows.
    EXPECT_TRUE(login(u"ana"_s, u" 2468 "_s));
    const QString fresh = users().getById(u"fresh"_s)->pinHash;
    const QString ana = users().getById(u"ana"_s)->pinHash;
    // The factory PIN keeps its temporary mark through the upgrade, while a PIN of the user's own
    // gets none. Losing the mark would make the factory PIN look like a chosen one.
    EXPECT_TRUE(fresh.startsWith(u"temporary:pbkdf2-sha256$"));
    EXPECT_TRUE(ana.startsWith(u"pbkdf2-sha256$"));
    EXPECT_TRUE(PinHash::verify(u"2468"_s, ana));
}

TEST_F(UserRepositoryTest, ManagementAuthorityAndOwnerRules)
{
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"manager"_s, u"manager"_s);
    addUser(u"cashier"_s, u"cashier"_s);
    addUser(u"archivedAdmin"_s, u"administrator"_s, false);
    addUser(u"deletedAdmin"_s, u"administrator"_s, false, true);
    addUser(u"oldOwner"_s, u"owner"_s, false);
    UserRepository& repo = users();
    const QString device = u"KV-1"_s;

    struct Case
    {
        const char* what;
        std::function<void()> change;
        QString message;
    };
    // Each entry breaks one rule while the rest of the call is in order; for a missing target, for
    // example, the acting user is an owner. An archived owner is as protected from a manager as an
    // active one, and archived or deleted administrators have no authority left.
    const std::vector<Case> refused {
        {"manager archives the owner", [&] { usersAs(u"manager"_s, device).setActive(u"owner"_s, false); }, ownerOnly},
        {"manager renames an archived owner", [&] { usersAs(u"manager"_s, device).renameUser(u"oldOwner"_s, u"X"_s); },
         ownerOnly},
        {"manager makes an owner while one is active",
         [&] { usersAs(u"manager"_s, device).setRole(u"cashier"_s, u"owner"_s); }, ownerOnly},
        {"cashier renames", [&] { usersAs(u"cashier"_s, device).renameUser(u"manager"_s, u"X"_s); }, notAdmin},
        {"archived admin renames", [&] { usersAs(u"archivedAdmin"_s, device).renameUser(u"cashier"_s, u"X"_s); },
         notAdmin},
        {"deleted admin re-permissions", [&] { usersAs(u"deletedAdmin"_s, device).setPermissions(u"cashier"_s, {}); },
         notAdmin},
        {"unknown acting user", [&] { usersAs(u"nobody"_s, device).setDeleted(u"cashier"_s); }, notAdmin},
        {"missing target", [&] { usersAs(u"owner"_s, device).setActive(u"nobody"_s, false); }, missingUser},
        {"the last owner archives", [&] { usersAs(u"owner"_s, device).setActive(u"owner"_s, false); }, lastOwner},
        {"the last owner steps down", [&] { usersAs(u"owner"_s, device).setRole(u"owner"_s, u"manager"_s); },
         lastOwner},
        {"the last owner is deleted", [&] { usersAs(u"owner"_s, device).setDeleted(u"owner"_s); }, lastOwner},
        {"an unknown role", [&] { usersAs(u"owner"_s, device).setRole(u"cashier"_s, u"boss"_s); }, invalidRole},
    };
    // One snapshot serves the whole list, because no refused change may alter anything. A change
    // that slipped through would also make the cases after it fail.
    const QString before = snapshot();
    for (const Case& c : refused) {
        EXPECT_EQ(messageOf(c.change), c.message) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }

    // Allowed: a manager over a cashier; an owner over an inactive owner; nothing to keep for it.
    EXPECT_EQ(messageOf([&] { usersAs(u"manager"_s, device).renameUser(u"cashier"_s, u"Caja 2"_s); }), QString());
    // The rule about the last owner counts active owners, so removing an archived one is allowed
    // even with a single active owner.
    EXPECT_EQ(messageOf([&] { usersAs(u"owner"_s, device).setDeleted(u"oldOwner"_s); }), QString());
    EXPECT_TRUE(repo.getById(u"oldOwner"_s)->deleted);
}

TEST_F(UserRepositoryTest, OwnersCanHandOverButNeverLeaveNone)
{
    addUser(u"owner1"_s, u"owner"_s);
    addUser(u"owner2"_s, u"owner"_s);
    addUser(u"manager"_s, u"manager"_s);
    UserRepository& repo = users();
    // Allowed because owner1 remains. From here on owner2 is a manager despite its id, which the
    // steps below rely on.
    usersAs(u"owner1"_s, u"KV-1"_s).setRole(u"owner2"_s, u"manager"_s);
    EXPECT_EQ(messageOf([&] { usersAs(u"owner1"_s, u"KV-1"_s).setRole(u"owner1"_s, u"manager"_s); }), lastOwner);

    // With no active owner left, an administrative user may appoint one.
    db.execute(u"UPDATE users SET active = 0 WHERE id = 'owner1'"_s);
    usersAs(u"owner2"_s, u"KV-1"_s).setRole(u"manager"_s, u"owner"_s);
    EXPECT_EQ(repo.getById(u"manager"_s)->role, u"owner"_s);
    // The appointment has just given the shop an active owner again, so the exception is over and
    // the same manager cannot promote itself.
    EXPECT_EQ(messageOf([&] { usersAs(u"owner2"_s, u"KV-1"_s).setRole(u"owner2"_s, u"owner"_s); }), ownerOnly);
}

TEST_F(UserRepositoryTest, EachChangeWritesItsColumnAndOneAuditRow)
{
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"ana"_s, u"cashier"_s);
    UserRepository& repo = users();
    const QString device = u"KV-9"_s;

    struct Case
    {
        std::function<void()> change;
        QString field;
        QString oldValue;
        QString newValue;
        QString reason;
    };
    // The cases run in order on the same user, and some old values come from the step before:
    // reactivating expects "false" because the previous case archived her. Permissions go in as
    // kardex, catalog and are stored sorted. The name is stored with its spaces, which is why the
    // reason shows two in a row before "Ana".
    const std::vector<Case> cases {
        {[&] { usersAs(u"owner"_s, device).setRole(u"ana"_s, u"inventory"_s); }, u"role"_s, u"cashier"_s,
         u"inventory"_s, u"Cambio de rol de Nombre ana"_s},
        {[&] {
             usersAs(u"owner"_s, device).setPermissions(u"ana"_s, {u"kardex"_s, u"catalog"_s});
         },
         u"permissionsJson"_s, u"[]"_s, uR"(["catalog","kardex"])"_s, u"Permisos actualizados para Nombre ana"_s},
        {[&] { usersAs(u"owner"_s, device).setActive(u"ana"_s, false); }, u"active"_s, u"true"_s, u"false"_s,
         u"Usuario archivado"_s},
        {[&] { usersAs(u"owner"_s, device).setActive(u"ana"_s, true); }, u"active"_s, u"false"_s, u"true"_s,
         u"Usuario reactivado"_s},
        {[&] { usersAs(u"owner"_s, device).renameUser(u"ana"_s, u" Ana "_s); }, u"name"_s, u"Nombre ana"_s, u" Ana "_s,
         u"Cambio de nombre de Nombre ana a  Ana "_s},
        {[&] { usersAs(u"owner"_s, device).setDeleted(u"ana"_s); }, u"deleted"_s, u"false"_s, u"true"_s,
         u"Usuario eliminado permanentemente"_s},
    };
    for (const Case& c : cases) {
        const qint64 rowsBefore = count(u"audit_logs"_s);
        c.change();
        // Stops the test here if no row was added, since front() would then be an older row or not
        // exist.
        ASSERT_EQ(count(u"audit_logs"_s), rowsBefore + 1) << c.field.toStdString();
        const AuditLog row = audit().forEntity(u"user"_s, u"ana"_s).front();
        EXPECT_EQ(row.fieldName, c.field);
        EXPECT_EQ(row.oldValue, c.oldValue);
        EXPECT_EQ(row.newValue, c.newValue);
        EXPECT_EQ(row.reason, c.reason);
        EXPECT_EQ(row.userId, u"owner"_s);
        EXPECT_EQ(row.deviceId, device);
        // Moves the time on so that the next row is clearly the newest and front() finds it.
        advance(1);
    }
    const User ana = *repo.getById(u"ana"_s);
    EXPECT_EQ(ana.role, u"inventory"_s);
    EXPECT_EQ(ana.permissionsJson, uR"(["catalog","kardex"])"_s);
    EXPECT_EQ(ana.name, u" Ana "_s);
    // She was reactivated before being deleted, so it is setDeleted() that made her inactive as
    // well. The log still gets one row for it, on the field "deleted".
    EXPECT_FALSE(ana.active);
    EXPECT_TRUE(ana.deleted);

    // Values that would not change write nothing, also the same keys in another order.
    const qint64 rows = count(u"audit_logs"_s);
    usersAs(u"owner"_s, device).setPermissions(u"ana"_s, {u"catalog"_s, u"kardex"_s});
    usersAs(u"owner"_s, device).setRole(u"ana"_s, u"inventory"_s);
    usersAs(u"owner"_s, device).setActive(u"ana"_s, false);
    usersAs(u"owner"_s, device).setDeleted(u"ana"_s);
    usersAs(u"owner"_s, device).renameUser(u"ana"_s, u" Ana "_s);
    EXPECT_EQ(count(u"audit_logs"_s), rows);
}

TEST_F(UserRepositoryTest, AChangeWhoseAuditRowFailsIsNotKept)
{
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"ana"_s, u"cashier"_s);
    // The trigger aborts the insert into the audit log, and in SQLite that undoes the failing
    // statement but not earlier ones of the same transaction. The change to users is gone
    // afterwards only if the repository rolls it back together with the audit row.
    db.execute(u"CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'lleno'); END"_s);
    const QString before = snapshot();
    EXPECT_THROW(usersAs(u"owner"_s, u"KV-1"_s).setRole(u"ana"_s, u"manager"_s), SqlException);
    EXPECT_THROW(usersAs(u"owner"_s, u"KV-1"_s).renameUser(u"ana"_s, u"Otra"_s), SqlException);
    EXPECT_THROW(usersAs(u"ana"_s, QString()).updateUserPin(u"ana"_s, u"8642"_s), SqlException);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UserRepositoryTest, CreateCashierNeedsAnAdministratorAndRecordsTheCreation)
{
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"manager"_s, u"manager"_s);
    addUser(u"cashier"_s, u"cashier"_s);
    addUser(u"archivedAdmin"_s, u"administrator"_s, false);
    // Acting user, role to create and expected message. A manager may create users but not an
    // owner, and an unknown role is refused even to an owner.
    const std::vector<std::tuple<QString, QString, QString>> refused {
        {u"cashier"_s, u"cashier"_s, notAdmin},
        {u"archivedAdmin"_s, u"cashier"_s, notAdmin},
        {u"manager"_s, u"owner"_s, ownerOnly},
        {u"owner"_s, u"boss"_s, invalidRole},
    };
    for (const auto& [acting, role, message] : refused)
        EXPECT_EQ(messageOf([&] { usersAs(acting, u"KV-1"_s).createCashier(u"Luis"_s, role); }), message)
            << acting.toStdString() << " " << role.toStdString();
    EXPECT_EQ(count(u"users"_s), 4);
    EXPECT_EQ(count(u"audit_logs"_s), 0);

    const User created = usersAs(u"manager"_s, u"KV-1"_s).createCashier(u"Luis"_s, u"inventory"_s);
    EXPECT_EQ(created.name, u"Luis"_s);
    EXPECT_EQ(created.role, u"inventory"_s);
    // A new user starts with the permissions recommended for the role, unlike the default owner,
    // whose list is empty.
    EXPECT_EQ(created.permissionsJson, Permissions::encode(Permissions::recommendedForRole(u"inventory"_s)));
    EXPECT_TRUE(created.pinHash.startsWith(u"temporary:pbkdf2-sha256$"));
    EXPECT_TRUE(created.active);
    const std::vector<AuditLog> rows = audit().forEntity(u"user"_s, created.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userId, u"manager"_s);
    EXPECT_EQ(rows[0].deviceId, u"KV-1"_s);
    // The creation row carries the role as its new value; the name appears in the reason.
    EXPECT_EQ(rows[0].newValue, u"inventory"_s);
    EXPECT_EQ(rows[0].reason, u"Usuario creado: Luis"_s);
}

TEST_F(UserRepositoryTest, PinChangesForOthersNeedAuthorityAndNameWhoMadeThem)
{
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"manager"_s, u"manager"_s);
    addUser(u"ana"_s, u"cashier"_s);
    addUser(u"beto"_s, u"cashier"_s);
    UserRepository& repo = users();
    // Target, PIN, acting user and expected message. Changing one's own PIN needs no
    // administrative role, so "nobody" acting on itself gets past that rule and fails as a missing
    // user. The space inside "12 34" is not removed, unlike those around a PIN.
    const std::vector<std::tuple<QString, QString, QString, QString>> refused {
        {u"ana"_s, u"123"_s, u"ana"_s, invalidPin},         {u"ana"_s, u"12 34"_s, u"ana"_s, invalidPin},
        {u"beto"_s, u"8642"_s, u"ana"_s, notAdmin},         {u"owner"_s, u"8642"_s, u"manager"_s, ownerOnly},
        {u"nobody"_s, u"8642"_s, u"nobody"_s, missingUser}, {u"nobody"_s, u"8642"_s, u"owner"_s, missingUser},
    };
    const QString before = snapshot();
    for (const auto& [target, pin, acting, message] : refused)
        EXPECT_EQ(messageOf([&] { usersAs(acting, u"KV-1"_s).updateUserPin(target, pin); }), message)
            << target.toStdString() << " by " << acting.toStdString();
    EXPECT_EQ(snapshot(), before);

    usersAs(u"ana"_s, u"KV-1"_s).updateUserPin(u"ana"_s, u" 8642 "_s);
    usersAs(u"manager"_s, u"KV-2"_s).updateUserPin(u"beto"_s, u"97531"_s);
    const AuditLog own = audit().forEntity(u"user"_s, u"ana"_s).front();
    const AuditLog byManager = audit().forEntity(u"user"_s, u"beto"_s).front();
    EXPECT_EQ(own.fieldName, u"pinHash"_s);
    EXPECT_EQ(own.reason, u"PIN actualizado para usuario"_s);
    EXPECT_EQ(own.userId, u"ana"_s);
    // A change of one's own PIN is logged without a device, although KV-1 was set. The manager's
    // change below does record its device.
    EXPECT_EQ(own.deviceId, std::nullopt);
    // Neither the old nor the new hash is copied into the audit log.
    EXPECT_FALSE(own.oldValue || own.newValue);
    EXPECT_EQ(byManager.userId, u"manager"_s);
    EXPECT_EQ(byManager.deviceId, u"KV-2"_s);

    const QString stored = repo.getById(u"ana"_s)->pinHash;
    // A PIN set this way is not marked temporary.
    EXPECT_TRUE(stored.startsWith(u"pbkdf2-sha256$"));
    EXPECT_TRUE(PinHash::verify(u"8642"_s, stored));
}

TEST_F(UserRepositoryTest, ListsFollowRolePriorityThenCreation)
{
    addUser(u"inv"_s, u"inventory"_s);
    addUser(u"cash1"_s, u"cashier"_s);
    addUser(u"admin"_s, u"administrator"_s);
    addUser(u"odd"_s, u"visitor"_s);
    addUser(u"owner"_s, u"owner"_s);
    addUser(u"cash2"_s, u"cashier"_s);
    // The last two arguments are active and deleted. This archived manager appears in all() but
    // not in the two active lists; the deleted owner below appears in none of them.
    addUser(u"manager"_s, u"manager"_s, false);
    addUser(u"gone"_s, u"owner"_s, false, true);
    const auto ids = [](const std::vector<User>& list) {
        QStringList result;
        for (const User& user : list)
            result << user.id;
        return result;
    };
    // The users were added in another order than expected here. Roles decide first, with the
    // unknown role "visitor" at the end, and the two cashiers keep the order in which they were
    // made.
    EXPECT_EQ(ids(users().all()),
              (QStringList {u"owner"_s, u"manager"_s, u"admin"_s, u"cash1"_s, u"cash2"_s, u"inv"_s, u"odd"_s}));
    EXPECT_EQ(ids(users().active()),
              (QStringList {u"owner"_s, u"admin"_s, u"cash1"_s, u"cash2"_s, u"inv"_s, u"odd"_s}));
    EXPECT_EQ(ids(users().activeAdmins()), (QStringList {u"owner"_s, u"admin"_s}));
}

TEST_F(UserRepositoryTest, OwnSecurityQuestion)
{
    addUser(u"ana"_s, u"cashier"_s);
    // A question made of spaces counts as empty. The refused call stores no answer either, so the
    // check below fails even with the matching word.
    EXPECT_EQ(messageOf([&] { users().updateUserSecurityQuestion(u"ana"_s, u"  "_s, u"Firulais"_s); }),
              u"La pregunta y la respuesta no pueden estar vacías."_s);
    EXPECT_FALSE(users().verifyUserSecurityAnswer(u"ana"_s, u"firulais"_s));

    // Question and answer lose their outer spaces, and the answer is compared without regard to
    // case: "  FiruLais " is later matched by "firulais".
    users().updateUserSecurityQuestion(u"ana"_s, u" ¿Mascota? "_s, u"  FiruLais "_s);
    const User ana = *users().getById(u"ana"_s);
    EXPECT_EQ(ana.securityQuestion, u"¿Mascota?"_s);
    EXPECT_TRUE(users().verifyUserSecurityAnswer(u"ana"_s, u"firulais"_s));
    EXPECT_FALSE(users().verifyUserSecurityAnswer(u"ana"_s, u"michi"_s));
    const AuditLog row = audit().forEntity(u"user"_s, u"ana"_s).front();
    EXPECT_EQ(row.fieldName, u"securityQuestion"_s);
    EXPECT_EQ(row.reason, u"Pregunta de seguridad actualizada para el usuario"_s);
}
