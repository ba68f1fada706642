// The writes that set or check a PIN or a security answer, submitted as their screens submit them: every
// key derivation runs before the write reaches the writer, so no register's sale waits behind one.

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "modules/login/application/account_recovery.h"
#include "modules/login/application/admin_setup.h"
#include "repositories/business_profile_repository.h"
#include "repositories/user_secret_writes.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// Given to the repositories as the factory PIN and also seeded as the owner's, so the cases that
// replace the owner's first PIN start from it.
const QString factoryPin = u"5307"_s;

/** The threads on which key derivations ran while a DerivationThreads lived. */
class DerivationThreads
{
public:
    // Clears the list before installing the observer, because the list is static and still holds
    // what an earlier case recorded. No lock is taken here, so no other watcher may be live at
    // that moment.
    DerivationThreads()
    {
        threads().clear();
        PinHash::setDerivationObserver(&DerivationThreads::observe);
    }
    // Removes the observer, so that derivations made after the watched block, such as those of the
    // stored check, are not recorded.
    ~DerivationThreads() { PinHash::setDerivationObserver(nullptr); }
    DerivationThreads(const DerivationThreads&) = delete;
    DerivationThreads& operator=(const DerivationThreads&) = delete;

    // Returns a copy made under the lock, so the caller can go on counting once the watcher is
    // gone.
    std::vector<QThread*> seen()
    {
        const std::lock_guard lock(mutex());
        return threads();
    }

private:
    // Runs on whichever thread is deriving, which is why currentThread() identifies it and why the
    // list needs a lock.
    static void observe()
    {
        const std::lock_guard lock(mutex());
        threads().push_back(QThread::currentThread());
    }
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    // Static because observe() is installed as a plain function and has no object to write to. All
    // instances share this list, so two watchers at once would mix their threads.
    static std::vector<QThread*>& threads()
    {
        static std::vector<QThread*> instance;
        return instance;
    }
};

// One write under test, run in the order prepare, submit, stored. The submit step is called on the
// test's own thread with the runner, while the other two run as tasks on the writer.
struct SecretWriteCase
{
    const char* name;
    /** Gets the rows ready, on the writer, before anything is watched. */
    std::function<void(Repositories&)> prepare;
    /** Submits the write as its screen does and waits for the answer; checks what it answered. */
    std::function<void(RepositoryRunner&)> submit;
    /** True once the rows hold what the write stored, read on the writer afterwards. */
    std::function<bool(Repositories&)> stored;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SecretWriteCase& row, std::ostream* out)
{
    *out << row.name;
}

/** Repositories on a real writer and read pool, as the application runs them. */
class SecretWritesRig : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, not in the order of this list, so the
    // worker exists before the read pool that takes it.
    SecretWritesRig()
        : database([this] { return folder.filePath(u"korvel_pos.sqlite"_s); })
        , repositories(RepositoryContext {.database = database, .factoryPin = [] { return factoryPin; }})
        , reads(worker, database)
        , runner(worker, reads, repositories)
    {
        runAndWait([](Repositories& r) {
            // The cheap older PIN form, so that only the writes under test pay for derivations; the owner's
            // PIN is still the factory one.
            SqlConnection& db = r.database().connection();
            const auto add = [&db](const QString& id, const QString& role, const QString& pin) {
                db.insert(UsersTable(), UsersCompanion::insert(id, u"Nombre "_s + id, PinHash::legacyHash(pin), role));
            };
            add(u"dueno"_s, u"owner"_s, factoryPin);
            add(u"cajera"_s, u"cashier"_s, u"1111"_s);
            add(u"gerente"_s, u"manager"_s, u"2222"_s);
            // Only the manager gets a security answer. The owner has none, which both the recovery
            // by the business answer and the refusal test below rely on.
            db.execute(u"UPDATE users SET security_answer_hash = ? WHERE id = 'gerente'"_s,
                       {PinHash::legacyHash(u"rex"_s)});
            r.businessProfile().setCashCountMode(u"simple"_s);
        });
    }
    // The read pool stops first; the database is then closed from the callback given to the
    // worker's stop, before any member is destroyed.
    ~SecretWritesRig() override
    {
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    // Runs fn as a task of the runner and blocks until it ends. Void needs its own branch because
    // QFuture<void> has no result() to return; both branches rethrow an exception the task ended
    // with.
    template <typename Fn> auto runAndWait(Fn fn) -> std::invoke_result_t<Fn&, Repositories&>
    {
        QFuture<std::invoke_result_t<Fn&, Repositories&>> future = runner.run(std::move(fn)).future();
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Repositories&>>)
            future.waitForFinished();
        else
            return future.result();
    }

    // Declared first, so it is destroyed last, after the database whose file lies in it.
    TempFolder folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    Repositories repositories;
    ReadPool reads;
    RepositoryRunner runner;
};

// Kept apart from the rig so that tests without parameters can use the rig directly through
// TEST_F.
class SecretWritesTest : public SecretWritesRig, public ::testing::WithParamInterface<SecretWriteCase>
{
};

const ActingParty owner {u"dueno"_s, u"KV-1"_s};

// Callers dereference the result without checking it, so the id must be that of a seeded user.
std::optional<User> user(Repositories& r, const QString& id)
{
    return r.users().getById(id);
}

TEST_P(SecretWritesTest, DerivesOffTheWriterAndStores)
{
    const SecretWriteCase& row = GetParam();
    // Most cases leave prepare empty, and calling an empty std::function throws.
    if (row.prepare)
        runAndWait(row.prepare);
    // Asks a task which thread it runs on; the pointer is only compared later, never followed.
    QThread* const writer = runAndWait([](Repositories&) { return QThread::currentThread(); });

    std::vector<QThread*> derivedOn;
    {
        // The watcher lives just for this block, since preparing and checking hash as well. Each
        // submit waits for its answer, so the list is complete when it is copied.
        DerivationThreads watched;
        row.submit(runner);
        derivedOn = watched.seen();
    }
    // Without this check, a write that derived nothing would pass the count of zero below.
    EXPECT_FALSE(derivedOn.empty()) << "the write derived nothing";
    EXPECT_EQ(std::count(derivedOn.begin(), derivedOn.end(), writer), 0)
        << "of " << derivedOn.size() << " key derivations, some ran on the writer";
    EXPECT_TRUE(runAndWait(row.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SecretWritesTest,
    ::testing::Values(
        SecretWriteCase {"AnotherUsersPin",
                         {},
                         [](RepositoryRunner& db) {
                             // The spaces around the PIN must not become part of it: the check
                             // below verifies the bare 2468.
                             UserSecretWrites::setPin(db, owner, u"cajera"_s, u" 2468 "_s).future().waitForFinished();
                         },
                         [](Repositories& r) { return PinHash::verify(u"2468"_s, user(r, u"cajera"_s)->pinHash); }},
        SecretWriteCase {"NewUser",
                         {},
                         [](RepositoryRunner& db) {
                             // A new user is given no PIN here, so the row comes back with the
                             // factory one marked as temporary. The stored check counts four
                             // users: the three seeded and this one.
                             const User created
                                 = UserSecretWrites::createUser(db, owner, u"Nueva"_s, u"cashier"_s).future().result();
                             EXPECT_TRUE(PinHash::isTemporary(created.pinHash, factoryPin));
                             EXPECT_TRUE(PinHash::verify(factoryPin, created.pinHash));
                         },
                         [](Repositories& r) { return r.users().all().size() == 4; }},
        SecretWriteCase {
            "OwnSecurityQuestion",
            {},
            [](RepositoryRunner& db) {
                // The answer is submitted with a leading space and a capital, yet the check
                // expects "firulais" to verify.
                UserSecretWrites::setSecurityQuestion(db, owner, u"dueno"_s, u"¿Mascota?"_s, u" Firulais"_s)
                    .future()
                    .waitForFinished();
            },
            [](Repositories& r) { return PinHash::verify(u"firulais"_s, *user(r, u"dueno"_s)->securityAnswerHash); }},
        SecretWriteCase {
            "OwnPinChange",
            {},
            [](RepositoryRunner& db) {
                // An empty string is the expected answer of a successful change; the current PIN
                // given is the factory one the owner was seeded with.
                EXPECT_EQ(
                    UserSecretWrites::changeOwnPin(db, owner, u"dueno"_s, factoryPin, u"97531"_s).future().result(),
                    QString());
            },
            [](Repositories& r) { return PinHash::verify(u"97531"_s, user(r, u"dueno"_s)->pinHash); }},
        SecretWriteCase {"FirstPinAndBusinessQuestion",
                         {},
                         [](RepositoryRunner& db) {
                             // One submission stores two secrets in two places, the owner's PIN
                             // and the business answer, so the check reads both rows.
                             AdminSetup::submit(db, u"dueno"_s, {u"8642"_s, u"8642"_s, u"¿Ciudad?"_s, u"Puebla"_s},
                                                factoryPin)
                                 .future()
                                 .waitForFinished();
                         },
                         [](Repositories& r) {
                             const BusinessProfile profile = *r.businessProfile().getProfile();
                             return PinHash::verify(u"8642"_s, user(r, u"dueno"_s)->pinHash)
                                 && PinHash::verify(u"puebla"_s, *profile.securityAnswerHash);
                         }},
        SecretWriteCase {"RecoveryByOwnAnswer",
                         {},
                         [](RepositoryRunner& db) {
                             // Uses the answer "rex" that the rig stored for the manager; "Rex"
                             // must match it despite the capital.
                             EXPECT_TRUE(
                                 AccountRecovery::submit(db, u"gerente"_s, u"Rex"_s, u"2468"_s).future().result());
                         },
                         [](Repositories& r) { return PinHash::verify(u"2468"_s, user(r, u"gerente"_s)->pinHash); }},
        // An answer stored in the older form is stored again in the current one after a good answer.
        SecretWriteCase {
            "RecoveryByAnOlderBusinessAnswer",
            [](Repositories& r) {
                r.database().connection().execute(
                    u"UPDATE business_profiles SET security_question = '¿Ciudad?', security_answer_hash = ?"_s,
                    {PinHash::legacyHash(u"puebla"_s)});
            },
            [](RepositoryRunner& db) {
                EXPECT_TRUE(AccountRecovery::submit(db, u"dueno"_s, u"Puebla"_s, u"2468"_s).future().result());
            },
            [](Repositories& r) {
                // Three things must hold: the new PIN verifies, the answer's hash no longer needs
                // a rehash, and the rewritten hash still matches the same answer.
                const QString answer = *r.businessProfile().getProfile()->securityAnswerHash;
                return PinHash::verify(u"2468"_s, user(r, u"dueno"_s)->pinHash) && !PinHash::needsRehash(answer)
                    && PinHash::verify(u"puebla"_s, answer);
            }}),
    CaseName());

// The write's refusal comes back through both steps unchanged, and nothing is stored.
TEST_F(SecretWritesRig, ARefusedWriteAnswersItsOwnMessage)
{
    const ActingParty cashier {u"cajera"_s, u"KV-1"_s};
    // Turns a refusal into its message. waitForFinished() rethrows the task's exception, and an
    // empty string means the write went through, so a write wrongly accepted fails the comparison.
    const auto messageOf = [](QFuture<void> future) {
        try {
            future.waitForFinished();
        } catch (const KorvelError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(UserSecretWrites::setPin(runner, cashier, u"gerente"_s, u"2468"_s).future()),
              u"Solo un usuario administrativo activo puede hacerlo"_s);
    // "12a4" has an allowed length, so it is the letter that gets it refused.
    EXPECT_EQ(messageOf(UserSecretWrites::setPin(runner, owner, u"cajera"_s, u"12a4"_s).future()),
              u"El PIN debe tener entre 4 y 12 dígitos."_s);
    EXPECT_EQ(
        messageOf(UserSecretWrites::setSecurityQuestion(runner, owner, u"dueno"_s, u"¿Mascota?"_s, u"  "_s).future()),
        u"La pregunta y la respuesta no pueden estar vacías."_s);
    // The target of each refused write still holds its seeded value: PIN 2222 for the manager,
    // 1111 for the cashier and no answer for the owner.
    EXPECT_TRUE(runAndWait([](Repositories& r) {
        return PinHash::verify(u"2222"_s, user(r, u"gerente"_s)->pinHash)
            && PinHash::verify(u"1111"_s, user(r, u"cajera"_s)->pinHash) && !user(r, u"dueno"_s)->securityAnswerHash;
    }));
}

} // namespace
} // namespace korvel::test
