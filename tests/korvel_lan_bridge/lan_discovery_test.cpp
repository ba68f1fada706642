/*
 * Checks which discovery probes get an answer, what that answer contains, and which peer addresses
 * are allowed. The probe table passes datagrams straight to LanDiscovery::answerFor with two
 * policies and a fixed port, so it needs no socket. A separate test sends a real datagram to a
 * started host and looks for its HTTP port in the reply. The address table turns text into a
 * QHostAddress and compares the verdict of isLanPeerAllowed.
 */
#include "korvel_lan_bridge/korvel_lan_host.h"
#include "korvel_lan_bridge/lan_discovery.h"
#include "korvel_lan_bridge/lan_peer_address.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/lan_labels_for_tests.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

QHash<QString, KorvelLanClientPolicy> discoveryPolicies()
{
    // Each key repeats the app id inside its policy. The policies differ in their accepted
    // protocols: a probe with protocol 2 is answered for korvel_distribution and ignored for
    // korvel_inventory.
    return {{u"korvel_inventory"_s, {u"korvel_inventory"_s, {}, {u"inventory"_s}, {}, {}, {3}}},
            {u"korvel_distribution"_s, {u"korvel_distribution"_s, {}, {u"distribution"_s}, {}, {}, {2, 3}}}};
}

struct ProbeCase
{
    const char* name;
    QByteArray datagram;
    // nullopt means that the host stays silent; a refused probe gets no error reply.
    std::optional<QString> answer;
};

class DiscoveryProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(DiscoveryProbe, AnswersKnownApplicationsAndProtocolsOnly)
{
    const std::optional<QByteArray> answer = LanDiscovery::answerFor(GetParam().datagram, discoveryPolicies(), 8093);
    if (GetParam().answer)
        EXPECT_EQ(QString::fromUtf8(answer.value_or("(nada)")), *GetParam().answer);
    else
        EXPECT_FALSE(answer) << answer->constData();
}

// A fractional protocol is cut to its whole part, so 3.7 is treated and answered as 3, whereas the
// text "3" is not accepted as a number. The overlong probe is valid JSON for a known app and
// protocol, padded with maxProbeBytes spaces before its closing brace, so its length is the only
// ground for silence.
INSTANTIATE_TEST_SUITE_P(
    Probes, DiscoveryProbe,
    ::testing::Values(
        ProbeCase {"supplierProtocol2", R"({"type":"korvel_lan_discover","appId":"korvel_distribution","protocol":2})",
                   u"{\"type\":\"korvel_lan_host\",\"protocol\":2,\"hostId\":\"korvel_pos\",\"hostName\":\"Korvel "
                   "POS\",\"port\":8093,\"capabilities\":[\"distribution\"]}"_s},
        ProbeCase {"stockAppFractionDropped",
                   R"({"type":"korvel_lan_discover","appId":"korvel_inventory","protocol":3.7})",
                   u"{\"type\":\"korvel_lan_host\",\"protocol\":3,\"hostId\":\"korvel_pos\",\"hostName\":\"Korvel "
                   "POS\",\"port\":8093,\"capabilities\":[\"inventory\"]}"_s},
        ProbeCase {"stockAppProtocol2", R"({"type":"korvel_lan_discover","appId":"korvel_inventory","protocol":2})",
                   std::nullopt},
        ProbeCase {"protocolAsText", R"({"type":"korvel_lan_discover","appId":"korvel_distribution","protocol":"3"})",
                   std::nullopt},
        ProbeCase {"protocolMissing", R"({"type":"korvel_lan_discover","appId":"korvel_distribution"})", std::nullopt},
        ProbeCase {"unknownApp", R"({"type":"korvel_lan_discover","appId":"korvel_pos_register","protocol":3})",
                   std::nullopt},
        ProbeCase {"wrongType", R"({"type":"korvel_lan_host","appId":"korvel_distribution","protocol":3})",
                   std::nullopt},
        ProbeCase {"notAnObject", R"(["korvel_lan_discover"])", std::nullopt},
        ProbeCase {"longerThanAProbe",
                   R"({"type":"korvel_lan_discover","appId":"korvel_distribution","protocol":3)"
                       + QByteArray(LanDiscovery::maxProbeBytes, ' ') + "}",
                   std::nullopt},
        ProbeCase {"notJson", "korvel", std::nullopt}, ProbeCase {"notUtf8", "{\"type\":\"\xff\"}", std::nullopt}),
    korvel::test::CaseName());

TEST(DiscoverySocket, AnswersAProbeOverLoopbackWithTheBoundHttpPort)
{
    // Port 0 for both HTTP and discovery lets the system choose free ones, so the test reads the
    // real ports after start().
    KorvelLanHost host({discoveryPolicies().value(u"korvel_distribution"_s)}, {}, test::lanLabelsForTests(),
                       {QHostAddress(QHostAddress::LocalHost), 0, 0});
    host.start();
    ASSERT_NE(host.discoveryPort(), 0);
    QUdpSocket app;
    ASSERT_TRUE(app.bind(QHostAddress(QHostAddress::LocalHost), 0));
    app.writeDatagram(R"({"type":"korvel_lan_discover","appId":"korvel_distribution","protocol":3})",
                      QHostAddress(QHostAddress::LocalHost), host.discoveryPort());
    ASSERT_TRUE(test::waitUntil([&] { return app.hasPendingDatagrams(); }, 3000));
    const QString answer = QString::fromUtf8(app.receiveDatagram().data());
    // The port differs from run to run, so only this field is checked here; the table above
    // compares complete answers.
    EXPECT_TRUE(answer.contains(u"\"port\":"_s + QString::number(host.boundPort()))) << qPrintable(answer);

    host.stop();
    // Stopping also ends discovery, and the reported port goes back to 0.
    EXPECT_EQ(host.discoveryPort(), 0);
}

struct PeerCase
{
    const char* name;
    QString address;
    bool allowed;
};

class LanPeerAddress : public ::testing::TestWithParam<PeerCase>
{
};

TEST_P(LanPeerAddress, AllowsLoopbackPrivateAndLinkLocalOnly)
{
    EXPECT_EQ(isLanPeerAllowed(QHostAddress(GetParam().address)), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LanPeerAddress,
    ::testing::Values(PeerCase {"loopback", u"127.0.0.1"_s, true}, PeerCase {"loopbackRange", u"127.9.9.9"_s, true},
                      PeerCase {"ten", u"10.20.30.40"_s, true}, PeerCase {"oneSevenTwoLow", u"172.16.0.1"_s, true},
                      PeerCase {"oneSevenTwoHigh", u"172.31.255.254"_s, true},
                      PeerCase {"oneSevenTwoOutside", u"172.32.0.1"_s, false},
                      PeerCase {"oneNineTwo", u"192.168.1.20"_s, true}, PeerCase {"linkLocal", u"169.254.10.1"_s, true},
                      PeerCase {"public", u"8.8.8.8"_s, false}, PeerCase {"carrierNat", u"100.64.0.1"_s, false},
                      PeerCase {"mappedPrivate", u"::ffff:192.168.1.20"_s, true},
                      PeerCase {"mappedPublic", u"::ffff:8.8.8.8"_s, false}, PeerCase {"ipv6Loopback", u"::1"_s, true},
                      PeerCase {"ipv6LinkLocal", u"fe80::1"_s, true}, PeerCase {"ipv6Global", u"2001:db8::1"_s, false},
                      PeerCase {"empty", QString(), false}),
    korvel::test::CaseName());

} // namespace
