/*
 * Decides whether a peer's address belongs to the local network, once in user space and once in
 * the kernel. isLanPeerAllowed() reduces IPv4 and IPv4-mapped addresses to a number and tests it
 * against a table, while restrictListenerToLanPeers() writes the same five ranges out as a BPF
 * program. The two lists are separate, so a changed range must be changed in both.
 */
#include "korvel_lan_bridge/lan_peer_address.h"

#ifdef __linux__
#include <linux/filter.h>
#include <sys/socket.h>
#endif

namespace korvel {

namespace {

struct Ipv4Range
{
    // Host byte order. Bits outside the mask must be zero here, or the comparison in
    // isAllowedIpv4() could not match.
    quint32 network;
    quint32 mask;
};

constexpr Ipv4Range allowedIpv4[] = {
    {0x7F000000, 0xFF000000}, // 127.0.0.0/8 loopback
    {0x0A000000, 0xFF000000}, // 10.0.0.0/8
    {0xAC100000, 0xFFF00000}, // 172.16.0.0/12
    {0xC0A80000, 0xFFFF0000}, // 192.168.0.0/16
    {0xA9FE0000, 0xFFFF0000}, // 169.254.0.0/16 link-local
};

bool isAllowedIpv4(quint32 address)
{
    for (const Ipv4Range& range : allowedIpv4) {
        if ((address & range.mask) == range.network)
            return true;
    }
    return false;
}

} // namespace

bool isLanPeerAllowed(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return isAllowedIpv4(ipv4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    return address.isLoopback() || address.isLinkLocal();
}

bool restrictListenerToLanPeers(int socketDescriptor)
{
#ifdef __linux__
    // Classic BPF over the IPv4 header of each incoming segment: accept when the source address is
    // in one of the allowed ranges, drop otherwise. A dropped SYN never becomes a connection.
    constexpr quint32 sourceOffset = static_cast<quint32>(SKF_NET_OFF) + 12;
    constexpr quint16 load = BPF_LD | BPF_W | BPF_ABS;
    constexpr quint16 mask = BPF_ALU | BPF_AND | BPF_K;
    constexpr quint16 equal = BPF_JMP | BPF_JEQ | BPF_K;
    // Jump distances count from the next instruction: a match at 2 skips 9 and lands on 12, which
    // accepts. The AND overwrites the accumulator, so the source address is loaded again before
    // each wider mask. Inserting an instruction means recounting the jumps that cross it.
    sock_filter program[] = {
        /* 0 */ {load, 0, 0, sourceOffset},
        /* 1 */ {mask, 0, 0, 0xFF000000},
        /* 2 */ {equal, 9, 0, 0x7F000000},
        /* 3 */ {equal, 8, 0, 0x0A000000},
        /* 4 */ {load, 0, 0, sourceOffset},
        /* 5 */ {mask, 0, 0, 0xFFF00000},
        /* 6 */ {equal, 5, 0, 0xAC100000},
        /* 7 */ {load, 0, 0, sourceOffset},
        /* 8 */ {mask, 0, 0, 0xFFFF0000},
        /* 9 */ {equal, 2, 0, 0xC0A80000},
        /* 10 */ {equal, 1, 0, 0xA9FE0000},
        /* 11 */ {BPF_RET | BPF_K, 0, 0, 0},
        /* 12 */ {BPF_RET | BPF_K, 0, 0, 0xFFFFFFFF},
    };
    sock_fprog filter {static_cast<unsigned short>(std::size(program)), program};
    return setsockopt(socketDescriptor, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof(filter)) == 0;
#else
    (void)socketDescriptor;
    return false;
#endif
}

} // namespace korvel
