#pragma once

#include <QHostAddress>

namespace korvel {

/**
 * Whether a peer may talk to the LAN host at all: loopback, the private ranges (10/8, 172.16/12,
 * 192.168/16) and link-local addresses (169.254/16, fe80::/10), IPv4-mapped addresses read as IPv4.
 * Everything else is closed without an answer.
 */
bool isLanPeerAllowed(const QHostAddress& address);

/**
 * Attaches a filter to a listening TCP socket so that connection attempts from peers outside those
 * ranges are dropped by the kernel before any byte is exchanged. Returns false where that is not
 * available; the host then still refuses such peers when their request arrives.
 */
bool restrictListenerToLanPeers(int socketDescriptor);

} // namespace korvel
