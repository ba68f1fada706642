#pragma once

#include <QString>

namespace korvel {

/** Whether the LAN host serves and, when an application that is switched on is not served, why. */
enum class LanHostState
{
    /** No companion application is switched on: nothing to serve. */
    stopped,
    running,
    /** A switched-on application's secret or the labels are not in the preferences file. */
    missingKeys,
    /** The HTTP port could not be opened (another program holds it, or the system refuses it). */
    portUnavailable,
    /** Anything else: the failure's own text went to the debug output. */
    failed
};

/** True when a switched-on application is not being served. */
bool lanHostFailed(LanHostState state);

/**
 * The cause of a failed start as a clause that completes "no pudo iniciar: …" (no final stop), naming
 * @p port where it is the cause; empty for the states that are no failure.
 */
QString lanHostFailureCause(LanHostState state, int port);

/**
 * The host's state as one sentence for the screens that show it: visible on the network, switched off
 * because no local-network module is on, or not active with the cause of the failure (@p port where it
 * is the cause).
 */
QString lanHostStateText(LanHostState state, int port);

} // namespace korvel
