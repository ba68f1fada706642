#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korvel {

/**
 * The bounds that keep one host answering while a device on the shop's network misbehaves: how many
 * connections wait and are served, how long a request may take to arrive, and how large its head and
 * body may be. Defaults are sized for the handful of phones, tablets and registers a shop has.
 */
struct LanHttpLimits
{
    /** Connections the kernel queues before the host accepts them. */
    int backlog = 512;
    /** Connections open at once, and from one peer address; further ones are closed on arrival. */
    int maxConnections = 512;
    int maxConnectionsPerPeer = 256;
    /** Threads that run the checks and the handler; reading and writing never wait for them. */
    int handlerThreads = 6;
    /**
     * How many of those threads may run actions of each slow kind at once (see LanActionKind); further
     * ones wait their turn holding no thread. So however many logins and downloads arrive, at least
     * handlerThreads - keyDerivations - bigAnswers threads are left for quick requests such as a sale.
     */
    int keyDerivations = 2;
    int bigAnswers = 2;
    /**
     * Threads one device may hold at once, for its checks, quick and slow actions alike; its further
     * requests wait in its own queue holding no thread, and the threads that free serve the devices in turn.
     * So one device's flood (a phone app retrying in a loop, a register with a stuck key) leaves the other
     * threads to the rest of the shop. 0 turns the share off: one queue for all, first come first served.
     */
    int threadsPerDevice = 2;
    /** Of one device's threads, how many may run the same slow kind at once: the rest of it is the others'. */
    int slowActionsPerDevice = 1;
    /**
     * Threads the devices with requests waiting in their own queue may hold together: however many devices
     * flood the host at once, the processor time of the others is left to the rest of the shop.
     */
    int pressingThreads = 2;
    /** Of those, how many may run the same slow kind at once: a flood of downloads takes one core, not two. */
    int pressingSlowActions = 1;
    /** The whole request line and headers must be in within this time of the host starting to wait. */
    std::chrono::milliseconds headDeadline {10'000};
    /** The whole body must be in within this time of its head (4 MiB at about 70 KB/s, a weak Wi-Fi link). */
    std::chrono::milliseconds bodyDeadline {60'000};
    /** A reply the peer does not take within this time is dropped with its connection. */
    std::chrono::milliseconds writeDeadline {60'000};
    /** The request line and all header lines together (the body's limit is the protocol's). */
    std::uint32_t maxHeadBytes = 16 * 1024;
    /**
     * After a refusal whose body was left unread, the host keeps reading (and discarding) for a
     * moment before closing, so the peer reads the refusal instead of a reset connection. Past the
     * byte budget it stops reading (the peer's writes stall, nothing grows) and closes at the deadline.
     */
    std::chrono::milliseconds drainDeadline {2'000};
    std::size_t maxDrainBytes = 8 * 1024 * 1024;
};

} // namespace korvel
