// The host against a misbehaving device on the shop's network: floods, slow and oversized requests sent
// by a raw client over loopback. Every load loop is bounded in count and in time and ends by itself.

#include "korvel_lan_bridge/korvel_lan_host.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_lan_bridge/lan_request_pipeline.h"
#include "process_usage.h"
#include "raw_lan_connection.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/** Under AddressSanitizer freed memory waits in its quarantine, so the resident size proves nothing. */
void expectMemoryKeptBelow(qint64 kept, qint64 limit)
{
#ifdef __SANITIZE_ADDRESS__
    Q_UNUSED(kept);
    Q_UNUSED(limit);
#else
    EXPECT_LT(kept, limit);
#endif
}

// The same value goes into the host's policy and into what the test client signs and encrypts
// with, so a refusal in these tests comes from the shape or size of a request and not from a key
// mismatch.
const QString secret = u"secreto-distribucion-de-prueba"_s;
constexpr qint64 mib = 1024 * 1024;

// Divides as double, because mib is an integer and whole division would drop the fraction:
// 1,572,864 bytes give "1.5 MB". A negative count, as when memory shrank during a case, keeps its
// sign.
QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / mib, 'f', 1) + u" MB"_s;
}

/** What a flood achieved before the host answered. */
struct FloodOutcome
{
    // Stays 0 when no reply came, which matches no expected status, so a flood that could not even
    // start fails its case.
    int status = 0;
    // Counts the repeated unit only; the bytes of the opening head are left out.
    qint64 sentBeforeReply = 0;
    // Highest resident size during the flood less the size before it. Host and raw client live in
    // one process, so the client's own buffers are part of the figure and the limits must leave
    // room for them.
    qint64 peakGrowth = 0;
    qint64 residentGrowth = 0;
};

/** A host on 127.0.0.1 serving the supplier app's policy, whose handler answers every request. */
class LanHostLoadTest : public ::testing::Test
{
public:
    // Must run before port(), timedPing() or any flood, since host and client are null until then.
    // The client is made after start() because the endpoint asks for port 0 and the real number is
    // known only once the host is bound.
    void startHost(LanHttpLimits limits = {})
    {
        // The fourth entry, where a policy can put its lookup of device keys, is empty: the calls
        // here carry no device id and are sealed with the shared secret.
        KorvelLanClientPolicy distribution {u"korvel_distribution"_s, secret, {u"distribution"_s}, {}, {}, {2, 3}};
        host = std::make_unique<KorvelLanHost>(
            QList<KorvelLanClientPolicy> {distribution},
            [](const KorvelLanIdentity&, const KorvelLanRequest&) {
                // The handler does no work of its own, so the times and memory measured are those
                // of the host's reading, checking and replying.
                return KorvelLanResponse::success({{u"pong"_s, true}});
            },
            lanLabelsForTests(), KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0, limits});
        host->start();
        client = std::make_unique<LanTestClient>(port(), lanLabelsForTests());
    }

    quint16 port() const { return static_cast<quint16>(host->boundPort()); }

    LanCall pingCall() const { return {u"korvel_distribution"_s, {}, secret, u"ping"_s, u"distribution"_s}; }

    /** The bytes of a signed ping, each with its own request id. */
    QByteArray pingBytes() const
    {
        // Sealing anew on each call is what makes two results differ. A case that wants a repeated
        // request has to call this once and send the same bytes again, as sameRequestManyTimes
        // does.
        const LanCall call = pingCall();
        return client->httpRequest(call, client->seal(call));
    }

    /** The bytes of a correctly signed request whose sealed text is @p plaintext. */
    QByteArray signedBytes(const QString& plaintext) const
    {
        // Seals by hand instead of through client->seal(), so that a case can choose the whole
        // plaintext, however odd, and still get past the signature check to the reader behind it.
        LanSealedCall sealed;
        sealed.timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        sealed.body = korvelLanEncrypt(lanLabelsForTests(), secret, plaintext);
        // The signature covers the timestamp and the encrypted body, so both must be final before
        // it is computed; changing either afterwards would have the request refused for its
        // signature instead of its content.
        sealed.signature = korvelLanSignature(secret, sealed.timestamp, sealed.body);
        return client->httpRequest(pingCall(), sealed);
    }

    /** One ping on a fresh connection; its round trip, or nothing when it was not answered with 200. */
    std::optional<qint64> timedPing()
    {
        // Dropping the kept connection first makes the measured time include connecting, so a host
        // too busy to accept new connections shows up here as well.
        client->disconnect();
        QElapsedTimer timer;
        timer.start();
        const LanCallResult result = client->call(pingCall());
        if (result.http.status != 200)
            return std::nullopt;
        return timer.elapsed();
    }

    // The result ends after a complete header line but without the blank line that closes a head.
    // The caller decides what follows: "\r\n" closes it with no body length given, a header plus
    // "\r\n\r\n" closes it with one, and an empty extra leaves it open for more header lines.
    QByteArray head(const QByteArray& extra) const
    {
        return "POST /korvel/v1/request HTTP/1.1\r\nHost: 127.0.0.1\r\nx-korvel-app-id: korvel_distribution\r\n"
            + extra;
    }

    /**
     * Sends @p start, then @p unit over and over up to @p total bytes, and stops as soon as a reply is
     * in or the host has gone; memory is measured around it.
     */
    FloodOutcome flood(const QByteArray& start, const QByteArray& unit, qint64 total)
    {
        // The peak is reset before the starting size is read, so that an earlier case's peak in
        // the same process is not charged to this flood.
        ProcessUsage::resetPeak();
        const qint64 before = ProcessUsage::resident();
        RawLanConnection connection(port());
        FloodOutcome outcome;
        if (!connection.sendAll(start))
            return outcome;
        QElapsedTimer timer;
        timer.start();
        // Position within the unit where the next write goes on, since a write may take only part
        // of it. With a chunk of 65,545 bytes of which 40,000 were taken, the next write offers
        // the remaining 25,545 and the offset then returns to 0. Starting over after a partial
        // write would break the chunk framing and test a malformed body instead of an endless one.
        qsizetype offset = 0;
        while (outcome.sentBeforeReply < total && connection.replyStatus() == 0 && !connection.closedByPeer()
               && timer.elapsed() < 60'000) {
            const qsizetype sent = connection.sendSome(unit.constData() + offset, unit.size() - offset);
            // A failed write ends the sending but not the flood: a refusal sent before the
            // connection broke may still be readable, and the loop below looks for it.
            if (sent < 0)
                break;
            outcome.sentBeforeReply += sent;
            offset = (offset + sent) % unit.size();
            // With no room to write, waiting up to 20 ms avoids spinning. With room, whatever has
            // arrived is read at once, so a refusal stops the flood soon after it comes and
            // sentBeforeReply stays close to what the host really let in.
            if (sent == 0)
                RawLanConnection::waitForAny({&connection}, 20ms);
            else
                connection.readAvailable();
        }
        // Up to 50 waits of 100 ms, so about five seconds, for a reply still on its way when the
        // sending stopped.
        for (int i = 0; i < 50 && connection.replyStatus() == 0 && !connection.closedByPeer(); ++i)
            RawLanConnection::waitForAny({&connection}, 100ms);
        outcome.status = connection.replyStatus();
        outcome.peakGrowth = ProcessUsage::peak() - before;
        outcome.residentGrowth = ProcessUsage::resident() - before;
        return outcome;
    }

    /**
     * As most HTTP libraries upload: sends @p start, then @p unit over and over up to @p total bytes,
     * looking for a reply only while the socket has no room, and giving up at the first failed write
     * (a reset) without reading further. The status of the reply, or 0 when none came whole.
     */
    int uploadLikeALibrary(const QByteArray& start, const QByteArray& unit, qint64 total)
    {
        RawLanConnection connection(port());
        if (!connection.sendAll(start))
            return 0;
        qint64 sent = 0;
        qsizetype offset = 0;
        while (sent < total && connection.replyStatus() == 0) {
            const qsizetype taken = connection.sendSome(unit.constData() + offset, unit.size() - offset);
            if (taken < 0)
                break;
            sent += taken;
            offset = (offset + taken) % unit.size();
            // The one place in this loop that looks for incoming bytes. Reading after successful
            // writes too, as flood() does, would make the client kinder than the libraries it
            // stands for and hide a refusal lost to a reset.
            if (taken == 0)
                RawLanConnection::waitForAny({&connection}, 100ms);
        }
        return connection.replyStatus();
    }

    // Declared before the client, so it is destroyed after it: members go in reverse order, and
    // the client is gone before its host.
    std::unique_ptr<KorvelLanHost> host;
    std::unique_ptr<LanTestClient> client;
};

/** One hostile case: what it does to the host and what must still hold; returns the measured figure. */
struct LoadCase
{
    const char* name;
    // Takes the fixture by reference and uses its public members. As it returns a string, it can
    // use only EXPECT checks: GoogleTest's ASSERT macros return without a value. A case therefore
    // runs on after a failed check and has to cope with what follows.
    std::function<QString(LanHostLoadTest&)> run;
};

// GoogleTest builds a new fixture for each case, so each gets its own host. Process memory and
// descriptors may still carry over from one case to the next, which is why the cases compare
// against a figure taken at their own start.
class LanHostUnderLoad : public LanHostLoadTest, public ::testing::WithParamInterface<LoadCase>
{
};

QString manyPingsAtOnce(LanHostLoadTest& t)
{
    constexpr int count = 200;
    // Sealed before the timer starts, so the client's encryption of 200 requests does not count
    // towards the reply times.
    std::vector<QByteArray> requests;
    for (int i = 0; i < count; ++i)
        requests.push_back(t.pingBytes());
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<RawLanConnection>> connections;
    // All connections are opened before the first request is sent, so the requests arrive together
    // instead of being spread out by connecting.
    for (int i = 0; i < count; ++i)
        connections.push_back(std::make_unique<RawLanConnection>(t.port()));
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(connections[i]->sendAll(requests[i])) << i;
    std::vector<qint64> answeredAt(count, -1);
    while (timer.elapsed() < 30'000) {
        std::vector<RawLanConnection*> pending;
        for (int i = 0; i < count; ++i) {
            // The reply is looked at before the close, so a connection that was answered and then
            // closed counts as answered. One closed without a reply keeps -1 and is no longer
            // waited for.
            if (answeredAt[i] < 0 && connections[i]->replyStatus() != 0)
                answeredAt[i] = timer.elapsed();
            if (answeredAt[i] < 0 && !connections[i]->closedByPeer())
                pending.push_back(connections[i].get());
        }
        if (pending.empty())
            break;
        RawLanConnection::waitForAny(pending, 100ms);
    }
    int ok = 0;
    for (const auto& connection : connections)
        ok += connection->replyStatus() == 200 ? 1 : 0;
    // Unanswered connections hold -1 and cannot raise the maximum: with 199 replies within 800 ms
    // and one connection lost, this is still at most 800. The count of 200 replies is what catches
    // the lost one, so the two checks belong together.
    const qint64 worst = *std::max_element(answeredAt.begin(), answeredAt.end());
    EXPECT_EQ(ok, count);
    EXPECT_LT(worst, 5'000);
    return u"%1 of %2 answered 200, worst reply %3 ms"_s.arg(ok).arg(count).arg(worst);
}

QString slowAndIdleConnections(LanHostLoadTest& t)
{
    constexpr int trickling = 50;
    constexpr int idle = 150;
    // Read from default limits, the same ones startHost() uses when the case is run without
    // arguments.
    const qint64 deadlineMs = LanHttpLimits().headDeadline.count();
    const QByteArray request = t.pingBytes();
    std::vector<std::unique_ptr<RawLanConnection>> connections;
    for (int i = 0; i < trickling + idle; ++i)
        connections.push_back(std::make_unique<RawLanConnection>(t.port()));
    QElapsedTimer timer;
    timer.start();
    qint64 worstPing = 0;
    qint64 allClosedAt = -1;
    qint64 firstClosedAt = -1;
    // One schedule and one byte position serve all 50 slow connections, which therefore send the
    // same byte of the same request in the same turn.
    qint64 nextByteAt = 0;
    int sentBytes = 0;
    int pings = 0;
    int unanswered = 0;
    while (timer.elapsed() < deadlineMs + 5'000) {
        // The trickle: one byte a second on each slow connection.
        const bool byteDue = timer.elapsed() >= nextByteAt && sentBytes < request.size();
        std::vector<RawLanConnection*> open;
        for (int i = 0; i < trickling + idle; ++i) {
            RawLanConnection& connection = *connections[i];
            // Only the first 50 connections trickle; the other 150 send nothing at all, and both
            // kinds are expected to be closed by the deadline for the head.
            if (byteDue && i < trickling && !connection.closedByPeer())
                connection.sendSome(request.constData() + sentBytes, 1);
            if (!connection.closedByPeer())
                open.push_back(&connection);
            else if (firstClosedAt < 0)
                firstClosedAt = timer.elapsed();
        }
        if (byteDue) {
            ++sentBytes;
            // Steps from the planned time and not from now, so a slow ping does not stretch the
            // rhythm: a byte due at 3,000 ms but sent at 3,180 ms is followed by one due at 4,000
            // ms.
            nextByteAt += 1'000;
        }
        if (open.empty()) {
            allClosedAt = timer.elapsed();
            break;
        }
        // Opens a connection of its own on every turn, so it shows whether newcomers are still
        // accepted while up to 200 others are held open.
        const std::optional<qint64> ping = t.timedPing();
        ++pings;
        if (ping)
            worstPing = std::max(worstPing, *ping);
        else
            ++unanswered;
        // Four pings a second; a slow connection closing wakes the loop early.
        RawLanConnection::waitForAny(open, 250ms);
    }
    EXPECT_EQ(unanswered, 0);
    EXPECT_LT(worstPing, 1'000);
    // Still -1 when the loop ran out, five seconds past the deadline, with a connection left open.
    EXPECT_GE(allClosedAt, 0) << "slow connections still open";
    // The second of allowance is there because the connections were opened before this timer
    // started, so the host's clocks run slightly ahead of it.
    EXPECT_GE(firstClosedAt, deadlineMs - 1'000) << "closed before the deadline";
    return u"%1 pings beside %2 slow and %3 idle connections, worst %4 ms; closed between %5 and %6 ms "
           "(deadline %7 ms)"_s.arg(pings)
               .arg(trickling)
               .arg(idle)
               .arg(worstPing)
               .arg(firstClosedAt)
               .arg(allClosedAt)
               .arg(deadlineMs);
}

QString chunkedBodyFlood(LanHostLoadTest& t)
{
    // Hexadecimal 10000 is 65,536, the size of the data that follows. The closing chunk of size
    // zero is never sent, so the host cannot wait for the end of the body and has to refuse by
    // counting.
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'A') + "\r\n";
    const FloodOutcome outcome = t.flood(t.head("Transfer-Encoding: chunked\r\n\r\n"), chunk, 100 * mib);
    EXPECT_EQ(outcome.status, 413);
    EXPECT_LT(outcome.peakGrowth, 24 * mib);
    return u"%1 after %2 sent; peak +%3"_s.arg(outcome.status)
        .arg(megabytes(outcome.sentBeforeReply), megabytes(outcome.peakGrowth));
}

QString unframedBodyFlood(LanHostLoadTest& t)
{
    // The lone "\r\n" closes a head that names neither a length nor chunked encoding, which HTTP
    // answers with 411. The body need not be kept at all, hence a tighter memory limit than for
    // the chunked flood.
    const FloodOutcome outcome = t.flood(t.head("\r\n"), QByteArray(0x10000, 'A'), 100 * mib);
    EXPECT_EQ(outcome.status, 411);
    EXPECT_LT(outcome.peakGrowth, 8 * mib);
    return u"%1 after %2 sent; peak +%3"_s.arg(outcome.status)
        .arg(megabytes(outcome.sentBeforeReply), megabytes(outcome.peakGrowth));
}

QString headerFlood(LanHostLoadTest& t)
{
    // Each line is 1,013 bytes and well formed, and the blank line that would end the head does
    // not come; 40 MiB would be over 41,000 such lines. Only a bound on the head as a whole stops
    // this.
    const QByteArray line = "x-relleno: " + QByteArray(1000, 'a') + "\r\n";
    const FloodOutcome outcome = t.flood(t.head({}), line, 40 * mib);
    EXPECT_EQ(outcome.status, 413);
    EXPECT_LT(outcome.peakGrowth, 8 * mib);
    return u"%1 after %2 sent; peak +%3"_s.arg(outcome.status)
        .arg(megabytes(outcome.sentBeforeReply), megabytes(outcome.peakGrowth));
}

QString payloadOfManyKeys(LanHostLoadTest& t)
{
    QString payload;
    // The keys k0 to k39999 are all different, about 429 kB of text. Looking through the earlier
    // members for each new key would take some 800 million comparisons, which the processor time
    // below would show.
    for (int i = 0; i < 40'000; ++i) {
        payload.append(i == 0 ? u"\"k"_s : u",\"k"_s);
        payload.append(QString::number(i));
        payload.append(u"\":0"_s);
    }
    const QByteArray request = t.signedBytes(
        u"{\"requestId\":\"muchas-claves\",\"action\":\"ping\",\"capability\":\"distribution\",\"payload\":{"_s
        + payload + u"}}"_s);
    RawLanConnection connection(t.port());
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = ProcessUsage::cpuMicroseconds();
    EXPECT_TRUE(connection.sendAll(request));
    while (connection.replyStatus() == 0 && !connection.closedByPeer() && timer.elapsed() < 30'000)
        RawLanConnection::waitForAny({&connection}, 100ms);
    const qint64 elapsed = timer.elapsed();
    // Processor time of the whole process (the host's threads; this one only waits): unlike the
    // elapsed time it hardly grows with the other work on a shared machine. A reader that scans the
    // members for each new key spends seconds here.
    const qint64 cpuMs = (ProcessUsage::cpuMicroseconds() - cpuBefore) / 1000;
    // Many keys in a body of allowed size are a valid request: it has to be served, and quickly,
    // not refused.
    EXPECT_EQ(connection.replyStatus(), 200);
    EXPECT_LT(cpuMs, 1'000);
    EXPECT_LT(elapsed, 2'000);
    return u"%1 for %2 of 40,000 keys in %3 ms (%4 ms of processor time)"_s.arg(connection.replyStatus())
        .arg(megabytes(request.size()))
        .arg(elapsed)
        .arg(cpuMs);
}

QString arrayAtTheBodyLimit(LanHostLoadTest& t)
{
    // As many zeros as fit in a body of 4 MiB once encrypted.
    const QString start
        = u"{\"requestId\":\"ceros\",\"action\":\"ping\",\"capability\":\"distribution\",\"payload\":{\"a\":[0"_s;
    // Each further zero costs two characters, ",0", and 64 are held back for the closing brackets
    // and some slack. The opening text has 82 characters, so this gives (3,145,728 - 64 - 82) / 2
    // = 1,572,791 zeros.
    const qsizetype zeros = (3 * 1024 * 1024 - 64 - start.size()) / 2;
    QString plaintext = start;
    plaintext.reserve(start.size() + zeros * 2 + 4);
    for (qsizetype i = 0; i < zeros; ++i)
        plaintext += u",0"_s;
    plaintext += u"]}}"_s;
    const QByteArray request = t.signedBytes(plaintext);
    // About 3 million characters of two bytes each are let go before the starting size is read;
    // released later, they would offset the host's growth and make the peak look smaller.
    plaintext.clear();
    plaintext.squeeze();
    ProcessUsage::resetPeak();
    const qint64 before = ProcessUsage::resident();
    RawLanConnection connection(t.port());
    EXPECT_TRUE(connection.sendAll(request, 10s));
    QElapsedTimer timer;
    timer.start();
    while (connection.replyStatus() == 0 && !connection.closedByPeer() && timer.elapsed() < 30'000)
        RawLanConnection::waitForAny({&connection}, 100ms);
    const qint64 peak = ProcessUsage::peak() - before;
    EXPECT_EQ(connection.replyStatus(), 400);
    // The refusal comes encrypted, since the request was correctly signed. Being able to decrypt
    // it and find the exact failure record shows that the array was refused after the signature
    // check and not as a broken request.
    const QString reply = korvelLanDecrypt(lanLabelsForTests(), secret, QString::fromUtf8(connection.replyBody()));
    EXPECT_EQ(reply, QString::fromUtf8(LanRequestPipeline::failureRecord(u"Solicitud rechazada"_s)));
    // With some 1.57 million zeros, 64 MiB allows about 42 bytes for each, the request's own
    // buffers included. A reader that built a full value for every element before refusing would
    // soon exceed it.
    EXPECT_LT(peak, 64 * mib);
    return u"%1 for a body of %2; peak +%3"_s.arg(connection.replyStatus())
        .arg(megabytes(request.size()), megabytes(peak));
}

QString memoryAfterRefusals(LanHostLoadTest& t)
{
    // A first flood outside the measurement, so that buffers and threads the host keeps after its
    // first use belong to the starting size and are not taken for a leak.
    t.flood(t.head("Transfer-Encoding: chunked\r\n\r\n"), "10000\r\n" + QByteArray(0x10000, 'A') + "\r\n", 50 * mib);
    const qint64 before = ProcessUsage::resident();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.flood(t.head("Transfer-Encoding: chunked\r\n\r\n"), "10000\r\n" + QByteArray(0x10000, 'A') + "\r\n",
                          50 * mib)
                      .status,
                  413);
        EXPECT_EQ(t.flood(t.head({}), "x-relleno: " + QByteArray(1000, 'a') + "\r\n", 40 * mib).status, 413);
    }
    // Compares resident size after the rounds, not the peak: what matters here is what remains
    // once the refusals are over.
    const qint64 kept = ProcessUsage::resident() - before;
    expectMemoryKeptBelow(kept, 8 * mib);
    return u"six 50 MB bodies and six 40 MB header floods leave %1"_s.arg(megabytes(kept));
}

QString sameRequestManyTimes(LanHostLoadTest& t)
{
    constexpr int copies = 20;
    // Sealed once and sent on every connection, so all copies share request id, timestamp and
    // signature.
    const QByteArray request = t.pingBytes();
    std::vector<std::unique_ptr<RawLanConnection>> connections;
    for (int i = 0; i < copies; ++i)
        connections.push_back(std::make_unique<RawLanConnection>(t.port()));
    for (const auto& connection : connections)
        EXPECT_TRUE(connection->sendAll(request));
    QElapsedTimer timer;
    timer.start();
    std::vector<RawLanConnection*> pending;
    do {
        pending.clear();
        for (const auto& connection : connections) {
            if (connection->replyStatus() == 0 && !connection->closedByPeer())
                pending.push_back(connection.get());
        }
        if (!pending.empty())
            RawLanConnection::waitForAny(pending, 100ms);
    } while (!pending.empty() && timer.elapsed() < 10'000);
    int accepted = 0;
    int repeated = 0;
    for (const auto& connection : connections) {
        accepted += connection->replyStatus() == 200 ? 1 : 0;
        repeated += connection->replyStatus() == 409 ? 1 : 0;
    }
    // Which copy wins does not matter, but exactly one may. Noting a request id and checking it
    // must be one step across the host's threads, or two copies arriving together would both be
    // accepted.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(repeated, copies - 1);
    return u"%1 accepted, %2 refused as repeated"_s.arg(accepted).arg(repeated);
}

QString manyPingsInARow(LanHostLoadTest& t)
{
    constexpr int count = 10'000;
    // Warms up host and client first, so memory taken once for the first exchange is not counted
    // as growth.
    t.timedPing();
    const qint64 before = ProcessUsage::resident();
    QElapsedTimer timer;
    timer.start();
    int ok = 0;
    for (int i = 0; i < count && timer.elapsed() < 120'000; ++i)
        ok += t.client->call(t.pingCall()).http.status == 200 ? 1 : 0;
    // At least 1, because the rate below divides by it. For example, 10,000 pings in 4,000 ms are
    // reported as 2,500 a second.
    const qint64 elapsed = std::max<qint64>(timer.elapsed(), 1);
    const qint64 kept = ProcessUsage::resident() - before;
    EXPECT_EQ(ok, count);
    expectMemoryKeptBelow(kept, 8 * mib);
    return u"%1 of %2 answered 200 at %3 a second; memory %4"_s.arg(ok)
        .arg(count)
        .arg(count * 1000 / elapsed)
        .arg(kept >= 0 ? u"+"_s + megabytes(kept) : megabytes(kept));
}

QString clientsKilledMidRequest(LanHostLoadTest& t)
{
    constexpr int count = 50;
    // Leaves open whatever the first exchange opens, so those descriptors are already in the count
    // taken next.
    t.timedPing();
    const int filesBefore = ProcessUsage::openFiles();
    const QByteArray request = t.pingBytes();
    std::vector<std::unique_ptr<RawLanConnection>> connections;
    for (int i = 0; i < count; ++i) {
        connections.push_back(std::make_unique<RawLanConnection>(t.port()));
        // Half stop within the head, half within the body.
        connections.back()->sendAll(request.left(i % 2 == 0 ? 40 : request.size() - 10));
    }
    // Both ends of a connection are in this process, so 50 connections add 100 descriptors.
    // Waiting for them makes sure the host has accepted all of them; a reset before that would not
    // interrupt a request being read.
    EXPECT_TRUE(test::waitUntil([&] { return ProcessUsage::openFiles() >= filesBefore + 2 * count; }, 5'000));
    for (const auto& connection : connections)
        connection->abort();
    const bool released = test::waitUntil([&] { return ProcessUsage::openFiles() <= filesBefore; }, 5'000);
    EXPECT_TRUE(released) << ProcessUsage::openFiles() - filesBefore << " descriptors still open";
    return u"%1 connections reset mid-request; descriptors back to %2 (%3 before)"_s.arg(count)
        .arg(ProcessUsage::openFiles())
        .arg(filesBefore);
}

TEST_P(LanHostUnderLoad, KeepsAnsweringWithinItsBounds)
{
    // Default limits, which slowAndIdleConnections relies on when it reads its deadline from a
    // fresh LanHttpLimits.
    startHost();
    const QString figure = GetParam().run(*this);
    std::cout << "[figure] " << GetParam().name << ": " << figure.toStdString() << std::endl;
    RecordProperty("figure", figure.toStdString());
    // Whatever came before, the host still answers.
    EXPECT_TRUE(timedPing().has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, LanHostUnderLoad,
                         ::testing::Values(LoadCase {"manyPingsAtOnce", manyPingsAtOnce},
                                           LoadCase {"slowAndIdleConnections", slowAndIdleConnections},
                                           LoadCase {"chunkedBodyFlood", chunkedBodyFlood},
                                           LoadCase {"unframedBodyFlood", unframedBodyFlood},
                                           LoadCase {"headerFlood", headerFlood},
                                           LoadCase {"payloadOfManyKeys", payloadOfManyKeys},
                                           LoadCase {"arrayAtTheBodyLimit", arrayAtTheBodyLimit},
                                           LoadCase {"memoryAfterRefusals", memoryAfterRefusals},
                                           LoadCase {"sameRequestManyTimes", sameRequestManyTimes},
                                           LoadCase {"manyPingsInARow", manyPingsInARow},
                                           LoadCase {"clientsKilledMidRequest", clientsKilledMidRequest}),
                         CaseName());

struct UploadFloodCase
{
    const char* name;
    // What follows the common header lines. "\r\n" ends the head, while an empty value leaves it
    // open, so that the unit is read as more headers.
    QByteArray extraHead;
    QByteArray unit;
    qint64 total;
    int status;
};

// Has a fixture of its own because it starts the host with changed limits, while the load cases
// run with the defaults.
class RefusalOfAnUpload : public LanHostLoadTest, public ::testing::WithParamInterface<UploadFloodCase>
{
};

// A reset that comes while the device still writes ends its request before it reads the refusal, and
// it comes only now and then: repeat enough to catch it.
TEST_P(RefusalOfAnUpload, ReachesADeviceThatReadsOnlyWhenItCannotWrite)
{
    // A small budget of discarded bytes: the device is still writing when the host has read its fill.
    LanHttpLimits limits;
    // 256 KiB against floods of 40 to 100 MiB, so the host reaches the end of its discarding long
    // before the device has finished writing.
    limits.maxDrainBytes = 256 * 1024;
    startHost(limits);
    const UploadFloodCase& c = GetParam();
    constexpr int tries = 20;
    int answered = 0;
    // Each try uses a new connection. One cut off before its refusal was read returns 0 and is not
    // counted, so a single lost refusal among the 20 fails the test.
    for (int i = 0; i < tries; ++i)
        answered += uploadLikeALibrary(head(c.extraHead), c.unit, c.total) == c.status ? 1 : 0;
    EXPECT_EQ(answered, tries);
    EXPECT_TRUE(timedPing().has_value());
}

// In the last case the declared 104,857,600 bytes are exactly the 100 MiB on offer, so the request
// is honest about its size and can be refused from its head alone.
INSTANTIATE_TEST_SUITE_P(
    Floods, RefusalOfAnUpload,
    ::testing::Values(UploadFloodCase {"unframedBody", "\r\n", QByteArray(0x10000, 'A'), 100 * mib, 411},
                      UploadFloodCase {
                          "headerLines", {}, "x-relleno: " + QByteArray(1000, 'a') + "\r\n", 40 * mib, 413},
                      UploadFloodCase {"declaredTooLarge", "Content-Length: 104857600\r\n\r\n",
                                       QByteArray(0x10000, 'A'), 100 * mib, 413}),
    CaseName());

TEST_F(LanHostLoadTest, DiscoveryAnswersProbesOffTheCallersThreadDuringAFloodOfLargeDatagrams)
{
    startHost();
    ASSERT_NE(host->discoveryPort(), 0);
    QByteArray large = "{";
    // Builds one valid JSON object with different keys, just over 64,000 bytes. That stays under
    // the 65,507 bytes a UDP datagram can carry over IPv4, so it is sent whole and costs the most
    // to read.
    for (int i = 0; large.size() < 64'000; ++i)
        large += (i == 0 ? "\"" : ",\"") + QByteArray::number(i) + "\":0";
    large += "}";
    // Two sockets, so that an answer to a large datagram arrives apart from the answers to the
    // probes and can be checked for at the end.
    QUdpSocket flooder;
    QUdpSocket app;
    ASSERT_TRUE(flooder.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ASSERT_TRUE(app.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray probe = R"({"type":"korvel_lan_discover","appId":"korvel_distribution","protocol":3})";
    qint64 worst = 0;
    int answered = 0;
    for (int round = 0; round < 10; ++round) {
        // The five large datagrams go out before the probe, so the host has them to deal with
        // first and the time measured includes getting past them.
        for (int i = 0; i < 5; ++i)
            flooder.writeDatagram(large, QHostAddress(QHostAddress::LocalHost), host->discoveryPort());
        QElapsedTimer timer;
        timer.start();
        app.writeDatagram(probe, QHostAddress(QHostAddress::LocalHost), host->discoveryPort());
        // This thread runs no event loop while it waits: the answer can only come from the host's own.
        if (app.waitForReadyRead(2'000)) {
            worst = std::max(worst, timer.elapsed());
            // Counts only a reply that carries the host's marker; a datagram with other content
            // would leave the total short of 10.
            answered += app.receiveDatagram().data().contains("korvel_lan_host") ? 1 : 0;
        }
    }
    EXPECT_EQ(answered, 10);
    EXPECT_LT(worst, 500);
    EXPECT_FALSE(flooder.waitForReadyRead(200)) << "a large datagram was answered";
    std::cout << "[figure] discovery: " << answered << " of 10 probes answered beside 50 datagrams of " << large.size()
              << " bytes, worst " << worst << " ms" << std::endl;
}

} // namespace
