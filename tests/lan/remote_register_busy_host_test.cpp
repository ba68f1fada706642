// A remote register's sale against a host whose request threads other paired devices keep busy.
#include "lan/held_key_derivations.h"
#include "lan/remote_register_fixture.h"
#include "support/case_name.h"
#include "support/lan_pending_call.h"

#include <QSemaphore>
#include <atomic>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** "beto" has his PIN in the salted form, so every try of it costs a key derivation. */
class RemoteRegisterBusyHost : public RemoteRegisterTest
{
public:
    RemoteRegisterBusyHost()
    {
        sql(u"UPDATE users SET pin_hash = ? WHERE id = 'beto'"_s, {PinHash::hash(u"2222"_s)});
        soda = addProduct(u"soda"_s, {.priceCents = 1500, .stock = 100});
    }

    /** A login of "beto" with a wrong PIN from @p deviceId, left waiting for its reply. */
    std::unique_ptr<LanPendingCall> wrongPinLogin(const QString& deviceId)
    {
        LanCall call {appId, deviceId, deviceKeys.value(deviceId), u"login"_s, u"register"_s};
        call.payload = {{u"userId"_s, u"beto"_s}, {u"pin"_s, u"9999"_s}};
        call.timestamp = QString::number(now.toMSecsSinceEpoch());
        return std::make_unique<LanPendingCall>(static_cast<quint16>(service.boundPort()), call);
    }

    QString soda;
};

TEST_F(RemoteRegisterBusyHost, ASaleIsServedWhileWrongPinLoginsHoldEveryKeyDerivation)
{
    readyToSell(r1);
    const QString r3 = u"KV-R3-000000000003"_s;
    pair(r3);
    const LanHttpLimits limits;
    HeldKeyDerivations derivations;
    // Two registers take every key derivation, one login each; then enough logins from them to hold every
    // request thread twice over, were they let.
    std::vector<std::unique_ptr<LanPendingCall>> logins;
    for (int i = 0; i < 2 * limits.handlerThreads; ++i) {
        logins.push_back(wrongPinLogin(i % 2 == 0 ? r2 : r3));
        ASSERT_TRUE(logins.back()->sent());
        if (i + 1 == limits.keyDerivations)
            ASSERT_TRUE(derivations.waitForHeld(limits.keyDerivations));
    }

    const LanCallResult sale
        = act(r1, u"checkout"_s,
              {{u"lines"_s, KorvelJsonArray {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, 2}}}},
               {u"paymentType"_s, u"card"_s}});
    EXPECT_TRUE(sale.ok()) << qPrintable(sale.error()) << " HTTP " << sale.http.status;
    // The other logins wait for their turn, holding no thread.
    EXPECT_EQ(derivations.held(), limits.keyDerivations);

    derivations.release();
    for (const std::unique_ptr<LanPendingCall>& login : logins) {
        const LanCallResult refused = login->reply();
        EXPECT_EQ(refused.http.status, 200);
        EXPECT_FALSE(refused.ok());
        EXPECT_FALSE(refused.data().contains(u"token"));
    }
    if (sale.ok())
        EXPECT_EQ(count(u"sales"_s), 1);
}

// Five registers send wrong PINs for "beto" all at once, each several in flight. Every attempt is counted:
// the lock-out begins after exactly five wrong PINs checked, each later attempt is refused (recorded as
// blocked, or refused before its PIN is looked at), and "ana" still logs in from another register.
TEST_F(RemoteRegisterBusyHost, EveryWrongPinOfAStormIsCountedAndTheLockOutHolds)
{
    const QStringList storming {r2, u"KV-R3-000000000003"_s, u"KV-R4-000000000004"_s, u"KV-R5-000000000005"_s,
                                u"KV-R6-000000000006"_s};
    for (const QString& deviceId : storming.mid(1))
        pair(deviceId);
    std::vector<std::unique_ptr<LanPendingCall>> logins;
    for (int i = 0; i < 8; ++i) {
        for (const QString& deviceId : storming) {
            logins.push_back(wrongPinLogin(deviceId));
            ASSERT_TRUE(logins.back()->sent());
        }
    }
    int pinRefused = 0;
    int tooMany = 0;
    for (const std::unique_ptr<LanPendingCall>& login : logins) {
        const LanCallResult refused = login->reply();
        ASSERT_EQ(refused.http.status, 200);
        EXPECT_FALSE(refused.data().contains(u"token"));
        if (refused.error() == u"Usuario o PIN incorrecto")
            ++pinRefused;
        else if (refused.error() == u"Demasiados intentos. Espera 5 minutos.")
            ++tooMany;
        else
            ADD_FAILURE() << qPrintable(refused.error());
    }
    EXPECT_EQ(pinRefused + tooMany, 40);
    const QString betoLogins = u"entity_type = 'login' AND entity_id = 'beto' AND new_value = ?"_s;
    EXPECT_EQ(count(u"audit_logs"_s, betoLogins, {u"failed"_s}), UserRepository::LoginAttemptLimit);
    EXPECT_EQ(count(u"audit_logs"_s, betoLogins, {u"failed"_s}) + count(u"audit_logs"_s, betoLogins, {u"blocked"_s}),
              pinRefused);

    EXPECT_EQ(login(r1, u"beto"_s, u"2222"_s).error(), u"Demasiados intentos. Espera 5 minutos.");
    EXPECT_TRUE(login(r1).ok());
}

/** A lookup of the remote register, asked while the writer is held. */
struct LookupCase
{
    const char* name;
    QString action;
    /** A member the answer carries. */
    QString member;
};

class RegisterLookupBesideHeldWriter
    : public RemoteRegisterBusyHost
    , public ::testing::WithParamInterface<LookupCase>
{
};

// Another device's sales queue on the one writer; a register's signature check and its lookups are plain
// reads, so they are answered while the writer is held (were they on the writer, they would wait forever).
// The product search is not among them: its index lives on the writer (see RegisterSearchBesideHeldWriter).
TEST_P(RegisterLookupBesideHeldWriter, IsAnsweredFromTheReadPool)
{
    const LookupCase& c = GetParam();
    readyToSell(r1);
    // A read thread asks the writer once, to open its connection: every one is open before the hold.
    reads.onEveryConnection([](SqlConnection&) {});
    auto writer = std::make_shared<QSemaphore>();
    ASSERT_TRUE(worker.post([writer] { writer->acquire(); }));
    struct Release
    {
        QSemaphore& writer;
        ~Release() { writer.release(); }
    } release {*writer};

    const LanCallResult answer = act(r1, c.action);
    EXPECT_TRUE(answer.ok()) << qPrintable(answer.error()) << " HTTP " << answer.http.status;
    EXPECT_TRUE(answer.data().contains(c.member));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, RegisterLookupBesideHeldWriter,
    ::testing::Values(LookupCase {"state", u"state"_s, u"register"_s},
                      LookupCase {"history", u"history"_s, u"registers"_s}),
    CaseName());

/**
 * Holds the writer at the first statement it starts that is not the product search index's lookup (the
 * check of what changed since its last search), until release() (or its end): from then on the writer may
 * serve searches' lookups and nothing else. The index must be built already, or its first build would be
 * what stops.
 */
class WriterHeldBesideSearchLookups
{
public:
    explicit WriterHeldBesideSearchLookups(RepositoryRunner& runner)
        : _runner(runner)
    {
        onWriterConnection([this](sqlite3* db) {
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &WriterHeldBesideSearchLookups::onStatement, this);
        });
    }
    ~WriterHeldBesideSearchLookups()
    {
        release();
        onWriterConnection([](sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); });
    }
    WriterHeldBesideSearchLookups(const WriterHeldBesideSearchLookups&) = delete;
    WriterHeldBesideSearchLookups& operator=(const WriterHeldBesideSearchLookups&) = delete;

    /** Whether the writer ran the index's lookup. */
    bool lookedUp() const { return _lookedUp; }

    void release()
    {
        if (!_released.exchange(true))
            _gate.release();
    }

private:
    template <typename Fn> void onWriterConnection(Fn fn)
    {
        _runner.runAs(ActingParty {}, [fn](Repositories& r) { fn(r.database().connection().handle()); })
            .future()
            .waitForFinished();
    }

    static int onStatement(unsigned, void* self, void*, void* sql)
    {
        auto* hold = static_cast<WriterHeldBesideSearchLookups*>(self);
        const char* text = static_cast<const char*>(sql);
        if (std::strstr(text, "korvel_search_dirty") || std::strstr(text, "PRAGMA data_version"))
            hold->_lookedUp = true;
        else if (!hold->_holding.exchange(true))
            hold->_gate.acquire();
        return 0;
    }

    RepositoryRunner& _runner;
    QSemaphore _gate;
    std::atomic<bool> _lookedUp = false;
    std::atomic<bool> _holding = false;
    std::atomic<bool> _released = false;
};

/** A register's product search, and the product it must find. */
struct HeldWriterSearch
{
    const char* name;
    QString query;
};

class RegisterSearchBesideHeldWriter : public RemoteRegisterBusyHost,
                                       public ::testing::WithParamInterface<HeldWriterSearch>
{
};

// The writer serves a register's product search only for the index's lookup: the product a code names, the
// products the lookup found, their ranking and their stock are read on the read pool, so the search is
// answered while the writer is held at anything else (were one of them read on the writer, the search would
// wait for it).
TEST_P(RegisterSearchBesideHeldWriter, NeedsTheWriterOnlyForTheIndexLookup)
{
    const HeldWriterSearch& c = GetParam();
    readyToSell(r1);
    // The index is built by a first search, and every read thread opens its connection (which asks the
    // writer once) before the hold.
    ASSERT_TRUE(act(r1, u"searchProducts"_s, {{u"query"_s, u"soda"_s}}).ok());
    reads.onEveryConnection([](SqlConnection&) {});
    WriterHeldBesideSearchLookups writer(runner);

    LanCall call {appId, r1, deviceKeys.value(r1), u"searchProducts"_s, u"register"_s};
    call.payload = {{u"token"_s, tokens.value(r1)}, {u"query"_s, c.query}};
    call.timestamp = QString::number(now.toMSecsSinceEpoch());
    LanPendingCall search(static_cast<quint16>(service.boundPort()), call);
    ASSERT_TRUE(search.sent());
    const LanCallResult answer = search.reply();
    writer.release();

    EXPECT_TRUE(writer.lookedUp());
    ASSERT_TRUE(answer.ok()) << qPrintable(answer.error()) << " HTTP " << answer.http.status;
    const KorvelJsonObject data = answer.data();
    const KorvelJsonArray& found = data.value(u"products").toArray();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().toObject().value(u"id").text(), soda);
}

INSTANTIATE_TEST_SUITE_P(Searches, RegisterSearchBesideHeldWriter,
                         ::testing::Values(HeldWriterSearch {"byName", u"SODA"_s},
                                           HeldWriterSearch {"byInternalCode", u"INT-soda"_s}),
                         CaseName());

} // namespace
