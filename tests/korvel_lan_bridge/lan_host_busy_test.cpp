// The host's request threads while devices keep them busy: slow actions take only their share, and a
// dropped (revoked) device gets none of what it had in flight.
#include "korvel_core_sql/database_worker.h"
#include "korvel_lan_bridge/korvel_lan_host.h"
#include "raw_lan_connection.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_pending_call.h"
#include "support/lan_test_client.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString secret = u"secreto-inventario-de-prueba"_s;
const QString phone = u"phone-000000000001"_s;
const QString unpaired = u"Dispositivo no vinculado"_s;

/** The key of each paired phone: its id backwards. */
QString keyOf(const QString& deviceId)
{
    QString key = deviceId + u"-clave-del-telefono-vinculado"_s;
    std::reverse(key.begin(), key.end());
    return key;
}

/**
 * Where the held actions wait until the test lets them go on, counted by action and device. The devices the
 * test lets through never wait.
 */
class Gate
{
public:
    void enter(const QString& action, const QString& deviceId)
    {
        std::unique_lock lock(_mutex);
        ++_started[action];
        ++_started[action + u':' + deviceId];
        _changed.notify_all();
        _changed.wait(lock, [&] { return _open || _letThrough.contains(deviceId); });
    }

    void letThrough(const QString& deviceId)
    {
        std::lock_guard lock(_mutex);
        _letThrough.insert(deviceId);
    }

    int started(const QString& action, const QString& deviceId = {})
    {
        std::lock_guard lock(_mutex);
        return _started.value(deviceId.isEmpty() ? action : action + u':' + deviceId);
    }

    /** Waits until @p count actions @p action have started; false when the bound passes first. */
    bool waitFor(const QString& action, int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 60s, [&] { return _started.value(action) >= count; });
    }

    void open()
    {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    QHash<QString, int> _started;
    QSet<QString> _letThrough;
    bool _open = false;
};

/** The paired device @p number of the test's shop. */
QString device(int number)
{
    return u"phone-%1"_s.arg(number, 12, 10, QChar(u'0'));
}

/** The device that sells (or logs in) beside the others' floods. */
const QString till = device(7);

/**
 * A host on 127.0.0.1 with the stock app's policy and paired phones: "login" derives a key and "download"
 * makes a big answer, "lookup", "upload" and "heldSale" are quick (all five wait at the gate), "sell" is
 * quick, "bigReply" answers megabytes at once and "write" writes on the test's writer (as a sale does) and
 * answers once written.
 */
class LanHostBusyTest : public ::testing::Test
{
public:
    LanHostBusyTest()
    {
        KorvelLanClientPolicy inventory {u"korvel_inventory"_s,
                                         secret,
                                         {u"inventory"_s},
                                         [this](const QString& deviceId) -> std::optional<QString> {
                                             if (keyLookupsToHold.fetch_sub(1) > 0)
                                                 keyLookups.enter(u"keyLookup"_s, deviceId);
                                             std::lock_guard lock(pairedMutex);
                                             if (paired.contains(deviceId))
                                                 return keyOf(deviceId);
                                             return std::nullopt;
                                         },
                                         {u"requestPairing"_s},
                                         {3},
                                         {{u"login"_s, LanActionKind::keyDerivation},
                                          {u"download"_s, LanActionKind::bigAnswer},
                                          {u"bigReply"_s, LanActionKind::bigAnswer}}};
        KorvelLanEndpoint endpoint {QHostAddress(QHostAddress::LocalHost), 0, 0};
        endpoint.beforeReplyHanded = [this] {
            if (revokeAsTheNextReplyGoesOut.exchange(false))
                revoke(phone);
        };
        host = std::make_unique<KorvelLanHost>(
            QList<KorvelLanClientPolicy> {inventory},
            [this](const KorvelLanIdentity&, const KorvelLanRequest& request) { return answer(request); },
            lanLabelsForTests(), endpoint);
        host->start();
        client = std::make_unique<LanTestClient>(port(), lanLabelsForTests());
    }

    ~LanHostBusyTest() override
    {
        gate.open();
        keyLookups.open();
        writerHold.open();
        client.reset();
        host->stop();
    }

    KorvelLanResponse answer(const KorvelLanRequest& request)
    {
        const QString deviceId = request.payload.value(u"deviceId").text();
        static const QSet<QString> held {u"login"_s, u"download"_s, u"heldSale"_s, u"lookup"_s, u"upload"_s};
        if (held.contains(request.action))
            gate.enter(request.action, deviceId);
        if (request.action == u"bigReply")
            return KorvelLanResponse::success({{u"catalogue"_s, QString(16 * 1024 * 1024, u'x')}});
        if (request.action == u"write")
            write(deviceId);
        return KorvelLanResponse::success({{u"done"_s, request.action}});
    }

    /** Writes on the writer as @p who, in the lane of the calling thread, and waits until written. */
    void write(const QString& who)
    {
        QFuture<void> written = submitWrite(who);
        {
            std::lock_guard lock(writesMutex);
            writerLanes.insert(who, WorkLane::current());
        }
        ++writesQueued;
        written.waitForFinished();
    }

    /** Queues on the writer, in the lane of the calling thread, a write that records @p who. */
    QFuture<void> submitWrite(const QString& who)
    {
        return writer.submit([this, who] {
            std::lock_guard lock(writesMutex);
            writes.append(who);
        });
    }

    /** Whether the writes of @p who, queued at the writer, are those of a device with requests waiting. */
    bool pressing(const QString& who)
    {
        std::lock_guard lock(writesMutex);
        const std::shared_ptr<const WorkLane> lane = writerLanes.value(who);
        return lane && lane->pressing();
    }

    QStringList writesInOrder()
    {
        std::lock_guard lock(writesMutex);
        return writes;
    }

    quint16 port() const { return static_cast<quint16>(host->boundPort()); }

    LanCall call(const QString& action, const QString& deviceId = phone) const
    {
        return {u"korvel_inventory"_s, deviceId, keyOf(deviceId), action, u"inventory"_s};
    }

    std::unique_ptr<LanPendingCall> pending(const QString& action, const QString& deviceId = phone)
    {
        auto sent = std::make_unique<LanPendingCall>(port(), call(action, deviceId));
        EXPECT_TRUE(sent->sent());
        return sent;
    }

    /** The device is revoked: its key is gone, and the host drops what it has in flight. */
    void revoke(const QString& deviceId)
    {
        {
            std::lock_guard lock(pairedMutex);
            paired.remove(deviceId);
        }
        host->dropDevice(deviceId);
    }

    static void expectUnpaired(const LanCallResult& reply)
    {
        EXPECT_EQ(reply.http.status, 401);
        EXPECT_FALSE(reply.encrypted);
        EXPECT_EQ(reply.error(), unpaired);
    }

    const LanHttpLimits limits;
    Gate gate;
    /** The next this many lookups of a device's key wait at keyLookups: a request held in its checks. */
    std::atomic<int> keyLookupsToHold = 0;
    /** Once set, the phone is revoked as the host hands out its next reply. */
    std::atomic<bool> revokeAsTheNextReplyGoesOut = false;
    Gate keyLookups;
    /** The writer the "write" action writes on, and who wrote in which order. */
    DatabaseWorker writer;
    Gate writerHold;
    std::atomic<int> writesQueued = 0;
    std::mutex writesMutex;
    QStringList writes;
    QHash<QString, std::shared_ptr<const WorkLane>> writerLanes;
    std::mutex pairedMutex;
    QSet<QString> paired {phone, device(2), device(3), device(4), device(5), device(6), device(7)};
    std::unique_ptr<KorvelLanHost> host;
    std::unique_ptr<LanTestClient> client;
};

TEST_F(LanHostBusyTest, AQuickRequestIsServedWhileEverySlowShareIsHeld)
{
    // Four phones take every slow share, one request each; then enough of each slow kind to hold every
    // request thread twice over, were they let.
    std::vector<std::unique_ptr<LanPendingCall>> slow;
    for (int i = 0; i < limits.keyDerivations + limits.bigAnswers; ++i)
        slow.push_back(pending(i < limits.keyDerivations ? u"login"_s : u"download"_s, device(1 + i)));
    ASSERT_TRUE(gate.waitFor(u"login"_s, limits.keyDerivations));
    ASSERT_TRUE(gate.waitFor(u"download"_s, limits.bigAnswers));
    for (int i = 0; i < 2 * limits.handlerThreads; ++i) {
        slow.push_back(pending(u"login"_s, device(1 + i % 4)));
        slow.push_back(pending(u"download"_s, device(1 + i % 4)));
    }

    const LanCallResult sale = client->call(call(u"sell"_s, till));
    EXPECT_TRUE(sale.ok()) << "HTTP " << sale.http.status;
    EXPECT_EQ(gate.started(u"login"_s), limits.keyDerivations);
    EXPECT_EQ(gate.started(u"download"_s), limits.bigAnswers);

    // Every one that waited for its share is answered in turn.
    gate.open();
    for (const std::unique_ptr<LanPendingCall>& request : slow)
        EXPECT_TRUE(request->reply().ok());
}

TEST_F(LanHostBusyTest, ARevokedDeviceDoesNotReceiveTheAnswerItsHandlerWasMaking)
{
    const std::unique_ptr<LanPendingCall> download = pending(u"download"_s);
    ASSERT_TRUE(gate.waitFor(u"download"_s, 1));

    revoke(phone);
    gate.open();

    expectUnpaired(download->reply());
}

// A quick action that ran (a sale stored) is answered as it ran even when the device was revoked
// meanwhile: told "Dispositivo no vinculado", the register would take a stored sale for one never made.
TEST_F(LanHostBusyTest, AQuickActionThatRanIsAnsweredAsItRanThoughTheDeviceWasRevokedMeanwhile)
{
    const std::unique_ptr<LanPendingCall> sale = pending(u"heldSale"_s);
    ASSERT_TRUE(gate.waitFor(u"heldSale"_s, 1));

    revoke(phone);
    gate.open();

    const LanCallResult reply = sale->reply();
    EXPECT_TRUE(reply.ok()) << "HTTP " << reply.http.status;
}

TEST_F(LanHostBusyTest, AnActionOfARevokedDeviceStillWaitingForItsShareNeverRuns)
{
    std::vector<std::unique_ptr<LanPendingCall>> others;
    for (int i = 0; i < limits.bigAnswers; ++i)
        others.push_back(pending(u"download"_s, device(2 + i)));
    ASSERT_TRUE(gate.waitFor(u"download"_s, limits.bigAnswers));
    const std::unique_ptr<LanPendingCall> waiting = pending(u"download"_s);
    ASSERT_TRUE(client->call(call(u"sell"_s)).ok());

    revoke(phone);
    gate.open();

    // Refused as dropped, or, were it read after the revoke, for its key: never answered.
    const LanCallResult reply = waiting->reply();
    EXPECT_EQ(reply.http.status, 401);
    EXPECT_FALSE(reply.encrypted);
    EXPECT_EQ(gate.started(u"download"_s, phone), 0);
    for (const std::unique_ptr<LanPendingCall>& other : others)
        EXPECT_TRUE(other->reply().ok());
}

TEST_F(LanHostBusyTest, AReplyBeingWrittenToARevokedDeviceIsCutOff)
{
    RawLanConnection connection(port());
    // A small window of its own, so most of the reply waits in the host's hands.
    const int window = 64 * 1024;
    ::setsockopt(connection.descriptor(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    const LanCall big = call(u"bigReply"_s);
    ASSERT_TRUE(connection.sendAll(client->httpRequest(big, client->seal(big))));
    // Its first bytes are in, unread: the reply is being written, most of it still in the host's hands.
    pollfd readable {connection.descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 60'000), 1);

    revoke(phone);

    for (int turn = 0; turn < 600 && connection.replyStatus() == 0 && !connection.closedByPeer(); ++turn)
        RawLanConnection::waitForAny({&connection}, 100ms);
    EXPECT_EQ(connection.replyStatus(), 0);
    EXPECT_TRUE(connection.closedByPeer());
}

// The revoke lands as the reply's first piece goes out, before the host has noted it: what the connection did
// not take at once is not sent.
TEST_F(LanHostBusyTest, AReplyWhoseFirstPieceGoesOutAsItsDeviceIsRevokedIsCutOff)
{
    RawLanConnection connection(port());
    const LanCall big = call(u"bigReply"_s);
    revokeAsTheNextReplyGoesOut = true;
    ASSERT_TRUE(connection.sendAll(client->httpRequest(big, client->seal(big))));

    for (int turn = 0; turn < 600 && connection.replyStatus() == 0 && !connection.closedByPeer(); ++turn)
        RawLanConnection::waitForAny({&connection}, 100ms);
    EXPECT_FALSE(revokeAsTheNextReplyGoesOut);
    EXPECT_EQ(connection.replyStatus(), 0);
    EXPECT_TRUE(connection.closedByPeer());
}

// Before its checks a request's device is only claimed: a stranger on another address that claims the till's id
// floods a queue of its own (address and claimed id), so while its requests are held in their checks the till's
// sale from its own address is answered.
TEST_F(LanHostBusyTest, AStrangerClaimingADevicesIdFromAnotherAddressTakesNoneOfItsShare)
{
    keyLookupsToHold = limits.threadsPerDevice;
    LanCall claimed = call(u"sell"_s, till);
    claimed.secret = keyOf(u"stranger"_s);
    std::vector<std::unique_ptr<RawLanConnection>> flood;
    for (int i = 0; i < 2 * limits.handlerThreads; ++i) {
        flood.push_back(std::make_unique<RawLanConnection>(port(), "127.0.0.2"));
        if (flood.back()->closedByPeer())
            GTEST_SKIP() << "127.0.0.2 cannot be connected from here";
        ASSERT_TRUE(flood.back()->sendAll(client->httpRequest(claimed, client->seal(claimed))));
    }
    ASSERT_TRUE(keyLookups.waitFor(u"keyLookup"_s, limits.threadsPerDevice));

    const LanCallResult sale = client->call(call(u"sell"_s, till));
    EXPECT_TRUE(sale.ok()) << "HTTP " << sale.http.status;

    keyLookups.open();
    for (const std::unique_ptr<RawLanConnection>& request : flood) {
        for (int turn = 0; turn < 600 && request->replyStatus() == 0 && !request->closedByPeer(); ++turn)
            RawLanConnection::waitForAny({request.get()}, 100ms);
        EXPECT_EQ(request->replyStatus(), 401);
    }
}

/** Devices that each send a flood of one kind of request, all held, beside the till's own request. */
struct FloodCase
{
    const char* name;
    /** What each flooding device sends: held at the gate until the test ends. */
    QString flood;
    int devices;
    /** What the till asks meanwhile: answered at once, or the case fails. */
    QString request;
    /** How many of the flood are running (held) once every share the flood may take is taken. */
    int running;
};

class LanHostFloodTest
    : public LanHostBusyTest
    , public ::testing::WithParamInterface<FloodCase>
{
};

// One device's requests take at most two threads and one of each slow kind; the rest wait in its own queue,
// holding no thread, so another device's sale, login or download is answered while the flood is held.
// Lookups, searches and sales are one road here (quick actions); an upload is a quick action whose big body
// costs its checks more. Several devices' quick floods between them leave the last thread to a device that
// holds none.
TEST_P(LanHostFloodTest, AnotherDevicesRequestIsAnsweredWhileTheFloodIsHeld)
{
    const FloodCase& c = GetParam();
    gate.letThrough(till);
    LanCall upload = call(u"upload"_s);
    upload.payload.insert(u"entries"_s, QString(512 * 1024, u'x'));
    std::vector<std::unique_ptr<LanPendingCall>> flood;
    for (int i = 0; i < 2 * limits.handlerThreads; ++i) {
        for (int number = 1; number <= c.devices; ++number) {
            LanCall sent = c.flood == u"upload" ? upload : call(c.flood);
            sent.deviceId = device(number);
            sent.secret = keyOf(sent.deviceId);
            flood.push_back(std::make_unique<LanPendingCall>(port(), sent));
            ASSERT_TRUE(flood.back()->sent());
        }
        // Each flooding device holds its first thread before the rest of the flood arrives: the last free
        // thread is then the till's to take, whatever order the rest arrives in.
        if (i == 0)
            ASSERT_TRUE(gate.waitFor(c.flood, std::min(c.devices, c.running)));
    }
    ASSERT_TRUE(gate.waitFor(c.flood, c.running));

    const LanCallResult reply = client->call(call(c.request, till));
    EXPECT_TRUE(reply.ok()) << "HTTP " << reply.http.status;
    EXPECT_EQ(gate.started(c.flood) - gate.started(c.flood, till), c.running);

    // Every request of the flood is answered in turn once let go.
    gate.open();
    for (const std::unique_ptr<LanPendingCall>& request : flood)
        EXPECT_TRUE(request->reply().ok());
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndDevices, LanHostFloodTest,
    ::testing::Values(FloodCase {"saleBesideOneDevicesLookups", u"lookup"_s, 1, u"sell"_s, 2},
                      FloodCase {"saleBesideOneDevicesSales", u"heldSale"_s, 1, u"sell"_s, 2},
                      FloodCase {"saleBesideOneDevicesUploads", u"upload"_s, 1, u"sell"_s, 2},
                      FloodCase {"saleBesideFiveDevicesLookups", u"lookup"_s, 5, u"sell"_s, 5},
                      FloodCase {"saleBesideFiveDevicesSales", u"heldSale"_s, 5, u"sell"_s, 5},
                      FloodCase {"saleBesideFiveDevicesUploads", u"upload"_s, 5, u"sell"_s, 5},
                      FloodCase {"saleBesideOneDevicesLogins", u"login"_s, 1, u"sell"_s, 1},
                      FloodCase {"saleBesideFiveDevicesLogins", u"login"_s, 5, u"sell"_s, 2},
                      FloodCase {"saleBesideOneDevicesDownloads", u"download"_s, 1, u"sell"_s, 1},
                      FloodCase {"saleBesideFiveDevicesDownloads", u"download"_s, 5, u"sell"_s, 2},
                      FloodCase {"loginBesideOneDevicesLogins", u"login"_s, 1, u"login"_s, 1},
                      FloodCase {"downloadBesideOneDevicesDownloads", u"download"_s, 1, u"download"_s, 1}),
    test::CaseName());

/** A write beside a device's writes, all queued at a held writer: where it runs once the writer goes on. */
struct WriteBesideCase
{
    const char* name;
    /** How many writes the other device sends at once. */
    int othersWrites;
    /** Who writes beside it: the till (another device) or the host's own screens (no device). */
    bool fromScreens;
    /** Where that write runs among all of them. */
    qsizetype runsAt;
};

class LanWriterShareTest
    : public LanHostBusyTest
    , public ::testing::WithParamInterface<WriteBesideCase>
{
};

// A device with more requests than its share has them waiting in its queue: the writes its running requests
// submit wait behind everyone else's, so the writer is not another queue in which the flood stands before the
// till's sale. A device within its share keeps its place: writes of the same standing run in the order they came.
TEST_P(LanWriterShareTest, AFloodingDevicesWritesWaitBehindAnotherWrite)
{
    const WriteBesideCase& c = GetParam();
    const QString screens = u"screens"_s;
    writer.post([this] { writerHold.enter(u"hold"_s, {}); });
    ASSERT_TRUE(writerHold.waitFor(u"hold"_s, 1));
    std::vector<std::unique_ptr<LanPendingCall>> others;
    for (int i = 0; i < c.othersWrites; ++i)
        others.push_back(pending(u"write"_s, phone));
    const int othersRunning = std::min(c.othersWrites, limits.threadsPerDevice);
    ASSERT_TRUE(test::waitUntil([&] { return writesQueued == othersRunning; }, 60'000));
    // Its requests beyond its share have reached its queue (they stay there while the writer is held).
    if (c.othersWrites > othersRunning)
        ASSERT_TRUE(test::waitUntil([&] { return pressing(phone); }, 60'000));

    std::unique_ptr<LanPendingCall> tills;
    QFuture<void> screensWrite;
    if (c.fromScreens) {
        screensWrite = submitWrite(screens);
    } else {
        tills = pending(u"write"_s, till);
        ASSERT_TRUE(test::waitUntil([&] { return writesQueued == othersRunning + 1; }, 60'000));
    }
    writerHold.open();

    if (tills)
        EXPECT_TRUE(tills->reply().ok());
    else
        screensWrite.waitForFinished();
    for (const std::unique_ptr<LanPendingCall>& other : others)
        EXPECT_TRUE(other->reply().ok());
    const QStringList order = writesInOrder();
    ASSERT_EQ(order.size(), c.othersWrites + 1);
    EXPECT_EQ(order.indexOf(c.fromScreens ? screens : till), c.runsAt) << order.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(WhoWrites, LanWriterShareTest,
                         ::testing::Values(WriteBesideCase {"tillBesideAFlood", 12, false, 0},
                                           WriteBesideCase {"screensBesideAFlood", 12, true, 0},
                                           WriteBesideCase {"tillBesideADeviceWithinItsShare", 2, false, 2},
                                           WriteBesideCase {"screensBesideADeviceWithinItsShare", 2, true, 2}),
                         test::CaseName());

} // namespace
